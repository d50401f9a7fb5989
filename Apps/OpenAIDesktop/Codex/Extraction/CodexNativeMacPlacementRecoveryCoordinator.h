#pragma once

// Recovers a Codex field that keeps being read without a placement: the composer and its draft
// are there, but no caret could be proved, so no ghost text can be drawn. After every 24th such
// miss in a row on one surface of one process it reads again at once, and on every third attempt
// it first switches the app's accessibility bridge on again with force. The caller always gets
// the freshest read that exists.
//
// Main thread only; no locks. The repeated reads are the caller's synchronous surface reads.

#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvaline {

class CodexNativeMacPlacementRecoveryCoordinator final {
public:
    static constexpr int64_t missesPerRecovery = 24;
    static constexpr int64_t attemptsPerBridgeRefresh = 3;
    static constexpr float bridgeActivationTimeout = 0.05f;

    explicit CodexNativeMacPlacementRecoveryCoordinator(LiveAXHostAccessibilityBridgeActivator bridgeActivator = {});

    // `initialRead` (no arguments, an optional read) is called up to three times; `surface` gives
    // the surface state of one read.
    template <class InitialRead, class Surface>
    std::invoke_result_t<InitialRead&> recoverIfNeeded(const std::optional<AXUIElement>& root, uint64_t revisionID,
                                                       InitialRead&& initialRead, Surface&& surface);

    int64_t consecutivePlacementMisses() const { return consecutivePlacementMisses_; }
    int64_t recoveryAttempts() const { return recoveryAttempts_; }
    int64_t unresolvedRecoveryAttempts() const { return unresolvedRecoveryAttempts_; }

private:
    struct SurfaceKey {
        int32_t processIdentifier = 0;
        std::string surfaceID;
        bool operator==(const SurfaceKey&) const = default;
    };

    struct RecoveryRequest {
        SurfaceKey key;
        int64_t missCount = 0;
        int64_t attempt = 0;
        bool forceBridgeRefresh = false;
    };

    // A live, injectable surface with a draft longer than two UTF-16 units and no placement.
    static bool isRecoverablePlacementMiss(const SuggestionSurfaceState& surface);
    // The root's process when it is a real one (1 or above).
    static std::optional<int32_t> processIdentifier(const std::optional<AXUIElement>& root);

    std::optional<RecoveryRequest> recoveryRequest(const SuggestionSurfaceState& surface, int32_t processIdentifier);
    void recordRecovered(const SuggestionSurfaceState& surface, const RecoveryRequest& request, uint64_t revisionID,
                         std::string_view source);
    void recordUnresolved(const SuggestionSurfaceState& surface, const RecoveryRequest& request, uint64_t revisionID,
                          std::string_view source);
    void reset(std::string_view reason);
    void activateBridge(const AXUIElement& root) const;

    LiveAXHostAccessibilityBridgeActivator bridgeActivator_;
    std::optional<SurfaceKey> currentKey_{};
    int64_t consecutivePlacementMisses_ = 0;
    int64_t recoveryAttempts_ = 0;
    int64_t unresolvedRecoveryAttempts_ = 0;
};

template <class InitialRead, class Surface>
std::invoke_result_t<InitialRead&> CodexNativeMacPlacementRecoveryCoordinator::recoverIfNeeded(
    const std::optional<AXUIElement>& root, uint64_t revisionID, InitialRead&& initialRead, Surface&& surface) {
    auto first = initialRead();
    if (!first) {
        reset("readUnavailable");
        return first;
    }
    const auto process = processIdentifier(root);
    if (!process) return first;
    const auto request = recoveryRequest(surface(*first), *process);
    if (!request) return first;

    auto retried = initialRead();
    if (retried && surface(*retried).placement()) {
        recordRecovered(surface(*retried), *request, revisionID, "directRetry");
        return retried;
    }
    if (request->forceBridgeRefresh) {
        activateBridge(*root);
        if (auto refreshed = initialRead()) {
            if (surface(*refreshed).placement()) {
                recordRecovered(surface(*refreshed), *request, revisionID, "bridgeRefresh");
            } else {
                recordUnresolved(surface(*refreshed), *request, revisionID, "bridgeRefresh");
            }
            return refreshed;
        }
    }
    if (!retried) {
        recordUnresolved(surface(*first), *request, revisionID, "initialRead");
        return first;
    }
    recordUnresolved(surface(*retried), *request, revisionID, "directRetry");
    return retried;
}

}  // namespace corvaline
