#include "InputEvents/Models/KeystrokeEvent.h"

#include "InputEvents/Implementation/EventFields.h"
#include "InputEvents/Implementation/EventTapKeystrokeDecoder.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/EventServices/Event.h"

namespace corvaline {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventType;

namespace {
// Seconds from 1 January 1970 to 1 January 2001, the reference date of keystroke timestamps.
constexpr double referenceDateOffsetSeconds = 978307200.0;
}  // namespace

std::optional<KeystrokeEvent> KeystrokeEvent::from(const Event& event) {
    switch (event.type()) {
        case EventType::keyDown:
        case EventType::keyUp:
        case EventType::flagsChanged:
            break;
        default:
            return std::nullopt;
    }

    KeystrokeEvent keystroke;
    keystroke.keyCode = static_cast<uint16_t>(event.integerField(EventField::keyCode));
    keystroke.modifiers = EventTapKeystrokeDecoder::modifierFlags(event.flags());
    keystroke.type = KeystrokeType::classify(keystroke.keyCode);
    keystroke.characters = EventTapKeystrokeDecoder::characters(event);
    if (keystroke.type.is<KeystrokeType::SystemKey>() && keystroke.characters &&
        EventTapKeystrokeDecoder::isUserText(*keystroke.characters)) {
        keystroke.type = KeystrokeType::character(*keystroke.characters);
    }
    keystroke.capturedUptimeNanoseconds = Clock::uptimeNanoseconds();
    keystroke.sourceTimestampUptimeNanoseconds = CGEventTiming::uptimeNanoseconds(event.timestamp());
    keystroke.targetProcessIdentifier = eventTargetProcessIdentifier(event);
    keystroke.isAutorepeat = event.integerField(EventField::keyboardAutorepeat) != 0;
    if (keystroke.targetProcessIdentifier && keystroke.isGenericHostTextMutation()) {
        keystroke.hostTextMutationGeneration =
            HostTextMutationCaptureFence::State::recordMutation(*keystroke.targetProcessIdentifier);
    }
    keystroke.timestamp = Clock::now().secondsSince1970 - referenceDateOffsetSeconds;
    keystroke.hostFocusBoundarySnapshot =
        HostFocusBoundaryCaptureFence::snapshot(keystroke.targetProcessIdentifier.value_or(0));
    return keystroke;
}

bool KeystrokeEvent::isGenericHostTextMutation(const KeystrokeType& type,
                                               KeyboardModifierFlags modifiers) {
    bool control = modifiers.contains(KeyboardModifierFlags::control);
    bool command = modifiers.contains(KeyboardModifierFlags::command);
    if (const auto* character = type.as<KeystrokeType::Character>()) {
        if (control) return false;
        if (!command) return true;
        std::string lower = text::lowercased(character->text);
        return lower == "v" || lower == "x" || lower == "z";
    }
    if (type.is<KeystrokeType::Backspace>()) return !control;
    if (type.is<KeystrokeType::Enter>()) return !control && !command;
    return false;
}

std::optional<double> KeystrokeEvent::tapDeliveryDelayMs() const {
    if (!sourceTimestampUptimeNanoseconds || !capturedUptimeNanoseconds ||
        *capturedUptimeNanoseconds < *sourceTimestampUptimeNanoseconds) {
        return std::nullopt;
    }
    double delay =
        static_cast<double>(*capturedUptimeNanoseconds - *sourceTimestampUptimeNanoseconds) /
        1'000'000.0;
    if (delay > 60000.0) return std::nullopt;
    return delay;
}

}  // namespace corvaline
