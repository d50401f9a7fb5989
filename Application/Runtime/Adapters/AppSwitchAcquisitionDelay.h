#pragma once

// The agent-chat composers (ChatGPT in the desktop app and in a browser, Codex) settle after
// their app comes to the front: a pre-typing surface acquisition for an app switch, and its
// retry, wait 80 ms; every other refresh waits none.

#include <cstdint>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"

namespace corvaline {

struct AppSwitchAcquisitionDelay {
    AppSwitchAcquisitionDelay() = delete;

    static constexpr uint64_t nanosecondsAfterAppSwitch = 80'000'000;

    static uint64_t nanoseconds(const RuntimeSurfaceProofRefresh& refresh) {
        return refresh.isPretypingSurfaceAcquisition() && refresh.reason() == RuntimeSurfaceProofRefreshReason::appSwitch
                   ? nanosecondsAfterAppSwitch
                   : 0;
    }
};

}  // namespace corvaline
