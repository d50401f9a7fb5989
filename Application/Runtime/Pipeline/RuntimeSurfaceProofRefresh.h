#pragma once

#include <string_view>

namespace corvaline {

// Why a visible surface must be proven again. The case names are the texts the runtime uses.
enum class RuntimeSurfaceProofRefreshReason {
    appSwitch,
    mouseFocusChanged,
    caretMoved,
    viewportChanged,
    nonTextKeyCommand,
    hostTextSettled,
};

inline std::string_view name(RuntimeSurfaceProofRefreshReason reason) {
    switch (reason) {
        case RuntimeSurfaceProofRefreshReason::appSwitch: return "appSwitch";
        case RuntimeSurfaceProofRefreshReason::mouseFocusChanged: return "mouseFocusChanged";
        case RuntimeSurfaceProofRefreshReason::caretMoved: return "caretMoved";
        case RuntimeSurfaceProofRefreshReason::viewportChanged: return "viewportChanged";
        case RuntimeSurfaceProofRefreshReason::nonTextKeyCommand: return "nonTextKeyCommand";
        case RuntimeSurfaceProofRefreshReason::hostTextSettled: return "hostTextSettled";
    }
    return "appSwitch";
}

}  // namespace corvaline
