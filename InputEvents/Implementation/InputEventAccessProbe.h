#pragma once

// Whether input capture would work right now: one synchronous trial that starts and stops a
// throw-away event tap with its own authorization state. It posts nothing, installs no
// consumer and touches no state of the running input monitor; it blocks its caller for as long
// as the start and stop take, and never throws.

#include "InputEvents/Implementation/InputTapBridge.h"
#include "InputEvents/Models/InputEventAccessProbeReport.h"

#include <memory>

namespace corvaline {

class EventPostAuthorizationState;

struct InputEventAccessProbe {
    InputEventAccessProbe() = delete;

    // Any thread. Uses the production authorization wiring.
    static InputEventAccessProbeReport evaluate();
    static InputEventAccessProbeReport evaluate(std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization,
                                                InputTapBridgeTimeouts tapTimeouts = {});
};

}  // namespace corvaline
