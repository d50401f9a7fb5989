#include "InputEvents/Implementation/KeyboardEventReplayer.h"

#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/EventPosting.h"

namespace corvaline {

using eventservices::Event;
using eventservices::EventField;

std::optional<PreparedKeyboardEventReplay> KeyboardEventReplayer::prepare(const KeyboardEventReplayDelivery& delivery) {
    const auto& replay = delivery.replay;
    auto event = Event::fromData(replay.eventData);
    if (!event) return std::nullopt;
    if (event->typeRawValue() != replay.eventTypeRawValue) return std::nullopt;
    if (static_cast<uint16_t>(event->integerField(EventField::keyCode)) != replay.keyCode) return std::nullopt;
    const auto* process = delivery.destination.as<KeyboardReplayDestination::ProcessIdentifier>();
    if (process && process->processIdentifier < 1) return std::nullopt;
    if (delivery.semanticKeyDownToEmit &&
        (!replay.phase.isKeyDown() || delivery.semanticKeyDownToEmit->keyCode != replay.keyCode)) {
        return std::nullopt;
    }

    CorvalineEventUserData::mark(*event);
    if (process) {
        return PreparedKeyboardEventReplay{
            .post = [event = *event, destination = process->processIdentifier] {
                eventservices::postEventToProcess(destination, event);
            }};
    }
    return PreparedKeyboardEventReplay{
        .post = [event = *event] { eventservices::postEvent(eventservices::EventTapLocation::hidEventTap, event); }};
}

bool KeyboardEventReplayer::post(const PointerEventReplay& replay) {
    auto event = Event::fromData(replay.eventData);
    if (!event || event->typeRawValue() != replay.eventTypeRawValue) return false;
    CorvalineEventUserData::mark(*event);
    eventservices::postEvent(eventservices::EventTapLocation::hidEventTap, *event);
    return true;
}

}  // namespace corvaline
