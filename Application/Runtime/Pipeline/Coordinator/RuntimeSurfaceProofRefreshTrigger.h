#pragma once

// How the input gateway classifies a captured key before routing it: whether it is a command
// that changes what the field shows (it then becomes a surface-proof refresh instead of text
// input), and whether the host is expected to move keyboard focus after it, so that the surface
// must be acquired again once that focus boundary passed. Pure; any thread.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "InputEvents/Models/KeystrokeEvent.h"

#include <optional>

namespace corvaline {

class RuntimeSurfaceProofRefreshTrigger final {
public:
    RuntimeSurfaceProofRefreshTrigger() = delete;

    // `nonTextKeyCommand` for a system key and for Command (without Control) with exactly "-",
    // "=", "+" or "0"; none, the text-input road, for every other key.
    static std::optional<RuntimeSurfaceProofRefreshReason> reason(const KeystrokeEvent& event);
    // Reload, tab and window switching, closing, new tab, page and space moves, focus Tab.
    static bool requiresPostFocusBoundaryAcquisition(const KeystrokeEvent& event);
};

}  // namespace corvaline
