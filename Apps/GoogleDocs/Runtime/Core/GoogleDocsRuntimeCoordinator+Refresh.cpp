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

Async<void> GoogleDocsRuntimeCoordinator::refreshSurfaceProof(NativeAppRuntimeAdapter& runtime, RuntimeSurfaceProofRefresh refresh) {
    if (focusBoundaryResetIsPending()) {
        co_await runtime.reset(std::nullopt, "googleDocsFocusBoundaryBeforeRefresh");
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
    co_await runtime.performSurfaceProofRefresh(std::move(refresh));
}

Async<void> GoogleDocsRuntimeCoordinator::refreshThroughRuntime(RuntimeSurfaceProofRefresh refresh) {
    const std::shared_ptr<Runtime> runtime = this->runtime();
    if (!runtime) co_return;
    co_await runtime->refreshSurfaceProof(std::move(refresh));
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

NativeAppPretypingBoundaryOnReset GoogleDocsRuntimeCoordinator::pendingWorkWillEnd(const std::string& reason,
                                                                                   const RuntimeResetContext*) {
    cancelCoordinatorWork(reason);
    return NativeAppPretypingBoundaryOnReset::drop;
}

Async<void> GoogleDocsRuntimeCoordinator::reset(NativeAppRuntimeAdapter& runtime, std::optional<std::string> surfaceID,
                                                std::string reason, bool preservesPretypingWritingContextBoundary) {
    const uint64_t startedAtBoundary = focusBoundaryResetGeneration_;
    clearDraftTruth();
    if (surfaceID) {
        if (activeSurfaceTracker_->surfaceID == surfaceID) activeSurfaceTracker_->surfaceID.reset();
    } else {
        activeSurfaceTracker_->surfaceID.reset();
        routeCache_.clear();
        docsAccessibilitySupportedDocuments_.clear();
        clearBrowserHostObservation();
    }
    co_await runtime.performReset(surfaceID, reason, preservesPretypingWritingContextBoundary);
    // A generation above the current one was noted before the counter wrapped: a boundary taken
    // since then is still waiting for its reset.
    if (startedAtBoundary <= focusBoundaryResetGeneration_) {
        completedFocusBoundaryResetGeneration_ = std::max(completedFocusBoundaryResetGeneration_, startedAtBoundary);
    }
}

}  // namespace corvaline
