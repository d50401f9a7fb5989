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

Async<bool> GoogleDocsRuntimeCoordinator::willRefreshSurfaceProof(NativeAppRuntimeAdapter& runtime,
                                                                  RuntimeSurfaceProofRefresh refresh) {
    if (focusBoundaryResetIsPending()) {
        co_await runtime.reset(std::nullopt, "googleDocsFocusBoundaryBeforeRefresh");
        if (focusBoundaryResetIsPending()) co_return false;
    }
    const uint64_t generation = lifecycleGeneration_;
    if (host_->shouldClearDraftTruth(refresh)) {
        clearDraftTruth();
        activeSurfaceTracker_->surfaceID.reset();
    }
    co_await host_->settleCaretRefreshIfNeeded(refresh);
    if (generation != lifecycleGeneration_) co_return false;
    const std::optional<int32_t> processIdentifier = refresh.targetProcessIdentifier();
    using Reason = RuntimeSurfaceProofRefreshReason;
    const Reason reason = refresh.reason();
    const bool force = reason == Reason::appSwitch || reason == Reason::mouseFocusChanged || reason == Reason::caretMoved;
    co_await prepareDocsAccessibilityIfNeeded(processIdentifier, "refresh." + std::string(name(reason)), generation, force);
    if (generation != lifecycleGeneration_) co_return false;
    // Only a process whose Docs route was claimed is read.
    if (!processIdentifier || !beginDraftTruthScope(*processIdentifier, refresh.hostTextMutationGenerationFence(),
                                                    refresh.hostTextMutationResolutionFence(), true)) {
        clearDraftTruth();
        co_return false;
    }
    co_return true;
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

// Marks the focus boundary pending when a reset began complete once the runtime has reset.
class GoogleDocsRuntimeCoordinator::ResetAftermath final : public RuntimeAppAftermath {
public:
    ResetAftermath(std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator, uint64_t startedAtBoundary)
        : coordinator_(std::move(coordinator)), startedAtBoundary_(startedAtBoundary) {}

    Async<void> run(NativeAppRuntimeAdapter&) override {
        const std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator = coordinator_.lock();
        // A generation above the current one was noted before the counter wrapped: a boundary
        // taken since then is still waiting for its reset.
        if (coordinator && startedAtBoundary_ <= coordinator->focusBoundaryResetGeneration_) {
            coordinator->completedFocusBoundaryResetGeneration_ =
                std::max(coordinator->completedFocusBoundaryResetGeneration_, startedAtBoundary_);
        }
        co_return;
    }

private:
    std::weak_ptr<GoogleDocsRuntimeCoordinator> coordinator_;
    uint64_t startedAtBoundary_;
};

Async<std::unique_ptr<RuntimeAppAftermath>> GoogleDocsRuntimeCoordinator::willReset(std::optional<std::string> surfaceID) {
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
    co_return std::make_unique<ResetAftermath>(weak_from_this(), startedAtBoundary);
}

}  // namespace corvaline
