#pragma once

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace corvaline {

// Hands out the accessibility root of the OpenAI desktop app for a process and, the
// first times it does so, switches the app's accessibility bridge on: its web view
// builds its tree only once an assistive client asks. A process whose activation
// reports the bridge enabled is prepared and costs one set lookup afterwards; until
// then every root request activates again.
//
// The ChatGPT and the Codex runtime each own a host of their own (the two classes
// below share this behaviour), so each keeps its own active process and prepared
// processes. Main thread only. Holds no element between calls.
class OpenAIDesktopLiveSurfaceHost {
public:
    static constexpr float activationTimeout = 0.05f;

    virtual ~OpenAIDesktopLiveSurfaceHost() = default;
    OpenAIDesktopLiveSurfaceHost(const OpenAIDesktopLiveSurfaceHost&) = delete;
    OpenAIDesktopLiveSurfaceHost& operator=(const OpenAIDesktopLiveSurfaceHost&) = delete;

    // The application element of the process, which becomes the active one; absent for
    // an identifier below 1, which changes nothing.
    std::optional<AXUIElement> root(int32_t processIdentifier);
    // A new application element of the active process; absent without one.
    std::optional<AXUIElement> rootForActiveProcess();
    // None also forgets every prepared process, so a later return of the app (even
    // under the same identifier) activates its bridge again.
    void selectActiveProcess(std::optional<int32_t> processIdentifier);

    std::optional<int32_t> activeProcessIdentifier() const { return activeProcessIdentifier_; }
    const std::set<int32_t>& preparedProcessIdentifiers() const { return preparedProcessIdentifiers_; }
    // Only counted, for diagnosis; nothing limits them.
    const std::map<int32_t, int64_t>& activationAttempts() const { return activationAttempts_; }

protected:
    explicit OpenAIDesktopLiveSurfaceHost(LiveAXHostAccessibilityBridgeActivator bridgeActivator);

private:
    void prepareAccessibilityBridgeIfNeeded(const AXUIElement& root, int32_t processIdentifier);

    LiveAXHostAccessibilityBridgeActivator bridgeActivator_;
    std::optional<int32_t> activeProcessIdentifier_{};
    std::set<int32_t> preparedProcessIdentifiers_{};
    std::map<int32_t, int64_t> activationAttempts_{};
};

}  // namespace corvaline
