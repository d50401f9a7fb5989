#include "InputEvents/Models/PhysicalInputEvent.h"

namespace corvaline {

PhysicalInputEvent PhysicalInputEvent::keyboard(KeystrokeEvent keystroke) { return {Keyboard{std::move(keystroke)}}; }

PhysicalInputEvent PhysicalInputEvent::pointer(PointerEventObservation observation) {
    return {Pointer{std::move(observation)}};
}

PhysicalInputEvent PhysicalInputEvent::pointerCaptureCancelled(PointerCaptureCancellationObservation cancellation) {
    return {PointerCaptureCancelled{cancellation}};
}

PhysicalInputEvent PhysicalInputEvent::eventPostAccessChanged(EventPostAccessChange change) {
    return {EventPostAccessChanged{change}};
}

template class CaseVariant<
    PhysicalInputEvent::Keyboard, PhysicalInputEvent::Pointer, PhysicalInputEvent::PointerCaptureCancelled,
    PhysicalInputEvent::EventPostAccessChanged>;

}  // namespace corvaline
