// Refreshes, cancellation and resets, and the structural discovery and accessibility preparation.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace corvaline {

// -------------------------------------------------------------------------------------------------
// Refreshes.

Async<void> GoogleDocsRuntimeCoordinator::refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) {
    if (focusBoundaryResetIsPending()) {
        co_await reset(std::nullopt, "googleDocsFocusBoundaryBeforeRefresh");
        if (focusBoundaryResetIsPending()) co_return;
    }
    const uint64_t generation = lifecycleGeneration_;
    if (host_->shouldClearDraftTruth(refresh)) {
        clearDraftTruth();
        activeSurfaceTracker_->surfaceID.reset();
    }
    co_await host_->settleCaretRefreshIfNeeded(refresh);
    if (generation != lifecycleGeneration_) co_return;
    const std::optional<int32_t> processIdentifier = refresh.targetProcessIdentifier();
    using Reason = RuntimeSurfaceProofRefreshReason;
    const Reason reason = refresh.reason();
    const bool force = reason == Reason::appSwitch || reason == Reason::mouseFocusChanged || reason == Reason::caretMoved;
    co_await prepareDocsAccessibilityIfNeeded(processIdentifier, "refresh." + std::string(name(reason)), generation, force);
    if (generation != lifecycleGeneration_) co_return;
    // Only a process whose Docs route was claimed is read.
    if (!processIdentifier || !beginDraftTruthScope(*processIdentifier, refresh.hostTextMutationGenerationFence(),
                                                    refresh.hostTextMutationResolutionFence(), true)) {
        clearDraftTruth();
        co_return;
    }
    co_await runtime_->refreshSurfaceProof(std::move(refresh));
}

// -------------------------------------------------------------------------------------------------
// Cancellation and resets.

void GoogleDocsRuntimeCoordinator::cancelCoordinatorWork(const std::string& reason) {
    lifecycleGeneration_ = nextGeneration(lifecycleGeneration_);
    cancelHostSettlementVerification();
    cancelInjectedTextVerification();
    host_->cancelPendingOutputWork(reason);
    if (structuralDiscoveryTask_) std::exchange(structuralDiscoveryTask_, std::nullopt)->cancel();
}

void GoogleDocsRuntimeCoordinator::cancelHostSettlementVerification() {
    if (hostSettlementTask_) std::exchange(hostSettlementTask_, std::nullopt)->cancel();
    hostSettlementRequirement_.reset();
}

void GoogleDocsRuntimeCoordinator::cancelInjectedTextVerification() {
    if (injectedTextVerificationTask_) std::exchange(injectedTextVerificationTask_, std::nullopt)->cancel();
    injectedTextVerificationFence_.reset();
}

void GoogleDocsRuntimeCoordinator::cancelPendingWork(const std::string& reason) {
    cancelCoordinatorWork(reason);
    runtime_->cancelPendingWork(reason, false);
}

Async<void> GoogleDocsRuntimeCoordinator::reset(std::optional<std::string> surfaceID, std::string reason) {
    const uint64_t startedAtBoundary = focusBoundaryResetGeneration_;
    cancelCoordinatorWork(reason);
    clearDraftTruth();
    if (surfaceID) {
        if (activeSurfaceTracker_->surfaceID == surfaceID) activeSurfaceTracker_->surfaceID.reset();
    } else {
        activeSurfaceTracker_->surfaceID.reset();
        routeCache_.clear();
        docsAccessibilitySupportedDocuments_.clear();
        clearBrowserHostObservation();
    }
    co_await runtime_->performReset(surfaceID, reason, false);
    // A generation above the current one was noted before the counter wrapped: a boundary taken
    // since then is still waiting for its reset.
    if (startedAtBoundary <= focusBoundaryResetGeneration_) {
        completedFocusBoundaryResetGeneration_ = std::max(completedFocusBoundaryResetGeneration_, startedAtBoundary);
    }
}

}  // namespace corvaline
