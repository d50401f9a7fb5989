#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacPlacementRecoveryCoordinator.h"

#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/UnicodeText.h"

#include <utility>

namespace corvaline {

CodexNativeMacPlacementRecoveryCoordinator::CodexNativeMacPlacementRecoveryCoordinator(
    LiveAXHostAccessibilityBridgeActivator bridgeActivator)
    : bridgeActivator_(std::move(bridgeActivator)) {}

bool CodexNativeMacPlacementRecoveryCoordinator::isRecoverablePlacementMiss(const SuggestionSurfaceState& surface) {
    return surface.proofKind == SuggestionSurfaceProofKind::live && surface.canInject &&
           !surface.placementReadiness.is<SuggestionPlacementReadiness::Ready>() &&
           text::utf16Length(surface.draft) > 2;
}

std::optional<int32_t> CodexNativeMacPlacementRecoveryCoordinator::processIdentifier(
    const std::optional<AXUIElement>& root) {
    if (!root) return std::nullopt;
    const auto answer = ax::processIdentifier(*root);
    if (answer.error != ax::success || answer.processIdentifier < 1) return std::nullopt;
    return answer.processIdentifier;
}

std::optional<CodexNativeMacPlacementRecoveryCoordinator::RecoveryRequest>
CodexNativeMacPlacementRecoveryCoordinator::recoveryRequest(const SuggestionSurfaceState& surface,
                                                            int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isRecoverablePlacementMiss(surface)) {
        reset("notRecoverableMiss");
        return std::nullopt;
    }
    SurfaceKey key{.processIdentifier = processIdentifier, .surfaceID = surface.surfaceID};
    if (currentKey_ != key) {
        currentKey_ = std::move(key);
        consecutivePlacementMisses_ = 1;
        recoveryAttempts_ = 0;
        unresolvedRecoveryAttempts_ = 0;
        return std::nullopt;
    }
    const int64_t misses = ++consecutivePlacementMisses_;
    if (misses % missesPerRecovery != 0) return std::nullopt;
    const int64_t attempt = ++recoveryAttempts_;
    return RecoveryRequest{.key = *currentKey_,
                           .missCount = misses,
                           .attempt = attempt,
                           .forceBridgeRefresh = attempt % attemptsPerBridgeRefresh == 0};
}

void CodexNativeMacPlacementRecoveryCoordinator::recordRecovered(const SuggestionSurfaceState&,
                                                                 const RecoveryRequest&, uint64_t, std::string_view) {
    // A surface that regained its placement starts counting afresh.
    currentKey_.reset();
    consecutivePlacementMisses_ = 0;
    recoveryAttempts_ = 0;
    unresolvedRecoveryAttempts_ = 0;
}

void CodexNativeMacPlacementRecoveryCoordinator::recordUnresolved(const SuggestionSurfaceState&,
                                                                  const RecoveryRequest&, uint64_t, std::string_view) {
    ++unresolvedRecoveryAttempts_;
}

void CodexNativeMacPlacementRecoveryCoordinator::reset(std::string_view) {
    if (!currentKey_ && consecutivePlacementMisses_ == 0 && recoveryAttempts_ == 0 &&
        unresolvedRecoveryAttempts_ == 0) {
        return;
    }
    currentKey_.reset();
    consecutivePlacementMisses_ = 0;
    recoveryAttempts_ = 0;
    unresolvedRecoveryAttempts_ = 0;
}

void CodexNativeMacPlacementRecoveryCoordinator::activateBridge(const AXUIElement& root) const {
    // Its report says what was set; a failed activation does not stop the read that follows.
    bridgeActivator_.activateChromiumAccessibility(root, bridgeActivationTimeout, true);
}

}  // namespace corvaline
