#include "InputEvents/Models/PointerEvent.h"

#include "InputEvents/Implementation/EventFields.h"
#include "Platform/EventServices/Event.h"

#include <algorithm>

namespace corvaline {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;

namespace {

struct PhaseAndButton {
    PointerEventPhase phase;
    std::optional<PointerEventButton> button;
};

std::optional<PhaseAndButton> phaseAndButton(EventType type) {
    using enum PointerEventPhase;
    using enum PointerEventButton;
    switch (type) {
        case EventType::leftMouseDown: return PhaseAndButton{down, primary};
        case EventType::leftMouseUp: return PhaseAndButton{up, primary};
        case EventType::leftMouseDragged: return PhaseAndButton{dragged, primary};
        case EventType::rightMouseDown: return PhaseAndButton{down, secondary};
        case EventType::rightMouseUp: return PhaseAndButton{up, secondary};
        case EventType::rightMouseDragged: return PhaseAndButton{dragged, secondary};
        case EventType::otherMouseDown: return PhaseAndButton{down, other};
        case EventType::otherMouseUp: return PhaseAndButton{up, other};
        case EventType::otherMouseDragged: return PhaseAndButton{dragged, other};
        case EventType::scrollWheel: return PhaseAndButton{scroll, std::nullopt};
        default: return std::nullopt;
    }
}

bool eventHasAnyModifier(const Event& event) { return (event.flags() & EventFlag::modifierMask) != 0; }

PointerEventScreenLocation eventScreenLocation(const Event& event) {
    return {.x = event.location().x, .y = event.location().y};
}

}  // namespace

PointerEventObservation::PointerEventObservation(
    PointerEventPhase phase, std::optional<int32_t> targetProcessIdentifier,
    std::optional<PointerEventButton> button, bool hasAnyModifier, int64_t clickCount,
    uint64_t sequence, uint64_t gestureIdentifier, std::optional<int64_t> mouseEventNumber,
    std::optional<PointerEventScreenLocation> screenLocation,
    std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot,
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot)
    : phase(phase),
      targetProcessIdentifier(targetProcessIdentifier),
      button(button),
      hasAnyModifier(hasAnyModifier),
      clickCount(std::max<int64_t>(0, clickCount)),
      sequence(sequence),
      gestureIdentifier(gestureIdentifier),
      mouseEventNumber(mouseEventNumber),
      screenLocation(screenLocation),
      focusBoundarySnapshot(focusBoundarySnapshot),
      physicalInputCaptureSnapshot(physicalInputCaptureSnapshot) {}

std::optional<PointerEventObservation> PointerEventObservation::capturing(
    const Event& event, std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot,
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot) {
    auto kind = phaseAndButton(event.type());
    if (!kind) return std::nullopt;
    return PointerEventObservation(kind->phase, eventTargetProcessIdentifier(event), kind->button,
                                   eventHasAnyModifier(event), event.integerField(EventField::clickState),
                                   0, 0, event.integerField(EventField::mouseEventNumber),
                                   eventScreenLocation(event), focusBoundarySnapshot,
                                   physicalInputCaptureSnapshot);
}

std::optional<PointerEventReplay> PointerEventReplay::capturing(
    const Event& event, std::optional<HostFocusBoundaryCaptureFence::Snapshot> focusBoundarySnapshot,
    std::optional<HostPhysicalInputCaptureFence::Snapshot> physicalInputCaptureSnapshot) {
    auto kind = phaseAndButton(event.type());
    if (!kind) return std::nullopt;
    auto data = event.data();
    if (!data) return std::nullopt;
    return PointerEventReplay{
        .phase = kind->phase,
        .targetProcessIdentifier = eventTargetProcessIdentifier(event),
        .button = kind->button,
        .hasAnyModifier = eventHasAnyModifier(event),
        .clickCount = std::max<int64_t>(0, event.integerField(EventField::clickState)),
        .sequence = 0,
        .gestureIdentifier = 0,
        .mouseEventNumber = event.integerField(EventField::mouseEventNumber),
        .screenLocation = eventScreenLocation(event),
        .focusBoundarySnapshot = focusBoundarySnapshot,
        .physicalInputCaptureSnapshot = physicalInputCaptureSnapshot,
        .eventTypeRawValue = event.typeRawValue(),
        .eventData = std::move(*data),
    };
}

PointerEventObservation PointerEventReplay::observation() const {
    return PointerEventObservation(phase, targetProcessIdentifier, button, hasAnyModifier,
                                   clickCount, sequence, gestureIdentifier, mouseEventNumber,
                                   screenLocation, focusBoundarySnapshot,
                                   physicalInputCaptureSnapshot);
}

std::string_view name(PointerEventPhase phase) {
    switch (phase) {
        case PointerEventPhase::down: return "down";
        case PointerEventPhase::dragged: return "dragged";
        case PointerEventPhase::up: return "up";
        case PointerEventPhase::scroll: return "scroll";
    }
    return "";
}

std::string_view name(PointerEventButton button) {
    switch (button) {
        case PointerEventButton::primary: return "primary";
        case PointerEventButton::secondary: return "secondary";
        case PointerEventButton::other: return "other";
    }
    return "";
}

}  // namespace corvaline
