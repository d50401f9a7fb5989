// Refreshes, cancellation and resets, and the structural discovery and accessibility preparation.

#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"
#include "RuntimeAdapters/GoogleDocs/Core/GoogleDocsRuntimeCoordinator.h"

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
    co_await runtime_->reset(surfaceID, reason, false);
    // A generation above the current one was noted before the counter wrapped: a boundary taken
    // since then is still waiting for its reset.
    if (startedAtBoundary <= focusBoundaryResetGeneration_) {
        completedFocusBoundaryResetGeneration_ = std::max(completedFocusBoundaryResetGeneration_, startedAtBoundary);
    }
}

// -------------------------------------------------------------------------------------------------
// Structural discovery and accessibility preparation.

void GoogleDocsRuntimeCoordinator::startStructuralDiscoveryIfNeeded(std::optional<int32_t> processIdentifier) {
    if (structuralDiscoveryTask_ || !structuralDiscoveryPreparer_ || !processIdentifier) return;
    if (structuralDiscoveryRequired_ && !structuralDiscoveryRequired_(*processIdentifier)) return;
    std::weak_ptr<GoogleDocsRuntimeCoordinator> weak = weak_from_this();
    const uint64_t generation = lifecycleGeneration_;
    structuralDiscoveryTask_ = Task<void>::start(
        [preparer = structuralDiscoveryPreparer_, pid = *processIdentifier, weak, generation]() -> Async<void> {
            co_await preparer(pid);
            std::shared_ptr<GoogleDocsRuntimeCoordinator> alive = weak.lock();
            if (alive && alive->lifecycleGeneration_ == generation) alive->structuralDiscoveryTask_.reset();
        });
    // A discovery that needed no suspension has already ended.
    if (structuralDiscoveryTask_ && structuralDiscoveryTask_->isFinished()) structuralDiscoveryTask_.reset();
}

Async<void> GoogleDocsRuntimeCoordinator::prepareDocsAccessibilityIfNeeded(std::optional<int32_t> processIdentifier,
                                                                           std::string context, uint64_t generation,
                                                                           bool force) {
    if (generation != lifecycleGeneration_ || !docsAccessibilityPreparer_ || !processIdentifier) co_return;
    const std::optional<AXUIElement> root = routeRootProvider_ ? routeRootProvider_(*processIdentifier) : std::nullopt;
    if (!root) co_return;
    const GoogleDocsRouteCacheEntry* route = fullRoute(*processIdentifier);
    if (!route) co_return;
    GoogleDocsAccessibilitySupportKey key{.processIdentifier = *processIdentifier,
                                          .documentID = *route->route.documentID,
                                          .documentTabID = *route->route.documentTabID};
    if (!force && docsAccessibilitySupportedDocuments_.contains(key)) co_return;

    // Held across the awaits: the preparation entry and the set are touched after them.
    std::shared_ptr<GoogleDocsRuntimeCoordinator> self = shared_from_this();
    std::optional<Task<GoogleDocsAccessibilityPreparationReport>> joined;
    if (const auto running = docsAccessibilityPreparations_.find(key); running != docsAccessibilityPreparations_.end()) {
        joined = running->second.task;
    }
    GoogleDocsAccessibilityPreparationReport report;
    if (joined) {
        report = co_await joined->value();
    } else {
        const uint64_t id = ++nextDocsAccessibilityPreparationID_;
        Task<GoogleDocsAccessibilityPreparationReport> task = Task<GoogleDocsAccessibilityPreparationReport>::start(
            [preparer = docsAccessibilityPreparer_, root = *root, pid = *processIdentifier,
             preparationContext = "docsAccessibility." + context]() -> Async<GoogleDocsAccessibilityPreparationReport> {
                co_return co_await preparer(root, pid, preparationContext);
            });
        docsAccessibilityPreparations_.insert_or_assign(key, DocsAccessibilityPreparation{.id = id, .task = task});
        report = co_await task.value();
        if (const auto entry = docsAccessibilityPreparations_.find(key);
            entry != docsAccessibilityPreparations_.end() && entry->second.id == id) {
            docsAccessibilityPreparations_.erase(entry);
        }
    }
    if (generation != lifecycleGeneration_) co_return;
    if (report.after.hasFocusedBody && report.after.hasBrailleSupport) {
        docsAccessibilitySupportedDocuments_.insert(key);
    } else {
        docsAccessibilitySupportedDocuments_.erase(key);
    }
}

}  // namespace corvaline
