#include "InputEvents/Implementation/InputEventAccessProbe.h"

#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "InputEvents/Implementation/KeyboardGestureTracker.h"
#include "InputEvents/Models/InputMonitorError.h"

namespace corvaline {

InputEventAccessProbeReport InputEventAccessProbe::evaluate() {
    return evaluate(std::make_shared<EventPostAuthorizationState>());
}

InputEventAccessProbeReport InputEventAccessProbe::evaluate(
    std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization, InputTapBridgeTimeouts tapTimeouts) {
    auto bridge = std::make_shared<InputTapBridge>(std::make_shared<KeyboardGestureTracker>(),
                                                   eventPostAuthorization, tapTimeouts);
    InputEventAccessProbeReport report;
    try {
        bridge->start();
        report = bridge->stop()
                     ? InputEventAccessProbeReport::available()
                     : InputEventAccessProbeReport{.canCreateDefaultEventTap = true,
                                                   .canPostEvents = true,
                                                   .failure = InputEventAccessProbeFailure::eventTapCleanupTimedOut};
    } catch (const InputMonitorError& error) {
        switch (error.value()) {
            case InputMonitorError::Case::eventPostAccessDenied:
                report = {.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventPostAccessDenied};
                break;
            case InputMonitorError::Case::processImageChanged:
                report = {.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::processImageChanged};
                break;
            default:
                report = {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = InputEventAccessProbeFailure::eventTapCreationFailed};
                break;
        }
    } catch (...) {
        report = {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = InputEventAccessProbeFailure::eventTapCreationFailed};
    }
    // A bridge whose tap would not stop keeps it in the quarantine; the state's end revokes its
    // capture session.
    bridge.reset();
    eventPostAuthorization.reset();
    return report;
}

}  // namespace corvaline
