#pragma once

// One item of the ordered input stream.

#include "InputEvents/Models/EventPostAccess.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PointerCaptureCancellation.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/CaseVariant.h"

#include <variant>

namespace corvaline {

struct PhysicalInputEvent {
    struct Keyboard {
        KeystrokeEvent keystroke;
    };
    struct Pointer {
        PointerEventObservation observation;
    };
    struct PointerCaptureCancelled {
        PointerCaptureCancellationObservation cancellation;
    };
    struct EventPostAccessChanged {
        EventPostAccessChange change;
    };

    CaseVariant<Keyboard, Pointer, PointerCaptureCancelled, EventPostAccessChanged> value;

    static PhysicalInputEvent keyboard(KeystrokeEvent keystroke);
    static PhysicalInputEvent pointer(PointerEventObservation observation);
    static PhysicalInputEvent pointerCaptureCancelled(PointerCaptureCancellationObservation cancellation);
    static PhysicalInputEvent eventPostAccessChanged(EventPostAccessChange change);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
};
extern template class CaseVariant<
    PhysicalInputEvent::Keyboard, PhysicalInputEvent::Pointer, PhysicalInputEvent::PointerCaptureCancelled,
    PhysicalInputEvent::EventPostAccessChanged>;

}  // namespace corvaline
