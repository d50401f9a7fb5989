#include "SurfaceAdapters/Injection/OwnKeyEventPosting.h"

#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/EventServices/EventPosting.h"

namespace corvaline {

void postOwnKeyPair(eventservices::Event& keyDown, eventservices::Event& keyUp,
                    const SuggestionKeyboardEventPostDestination& destination) {
    CorvalineEventUserData::mark(keyDown);
    CorvalineEventUserData::mark(keyUp);
    if (const auto* process = destination.as<SuggestionKeyboardEventPostDestination::ProcessIdentifier>()) {
        eventservices::postEventToProcess(process->processIdentifier, keyDown);
        eventservices::postEventToProcess(process->processIdentifier, keyUp);
    } else {
        eventservices::postEvent(eventservices::EventTapLocation::sessionEventTap, keyDown);
        eventservices::postEvent(eventservices::EventTapLocation::sessionEventTap, keyUp);
    }
}

}  // namespace corvaline
