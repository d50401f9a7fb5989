// Surface-proof refreshes, cancellations and resets. Each starts a new lifecycle generation (an
// abandoned pretyping boundary does so itself), so that work begun earlier drops its results.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

// `app` is held by the coroutine's frame, as for a key.
Async<void> NativeAppRuntimeAdapter::refreshSurfaceProofAfterApp([[maybe_unused]] std::shared_ptr<RuntimeApp> app,
                                                                 Async<bool> goesOn, RuntimeSurfaceProofRefresh refresh) {
    // (The answer is named before the refresh is awaited: g++ 12 resumed this frame at an
    // invalid point when both awaits shared one statement, and the release build trapped.)
    const bool runtimeGoesOn = co_await std::move(goesOn);
    if (!runtimeGoesOn) co_return;
    co_await performSurfaceProofRefresh(std::move(refresh));
}

Async<void> NativeAppRuntimeAdapter::resetAfterApp([[maybe_unused]] std::shared_ptr<RuntimeApp> app,
                                                   Async<std::unique_ptr<RuntimeAppAftermath>> planned,
                                                   std::optional<std::string> surfaceID, std::string reason,
                                                   bool preservesPretypingWritingContextBoundary) {
    std::unique_ptr<RuntimeAppAftermath> aftermath = co_await std::move(planned);
    co_await performReset(std::move(surfaceID), std::move(reason), preservesPretypingWritingContextBoundary);
    if (aftermath) co_await aftermath->run(*this);
}

Async<void> NativeAppRuntimeAdapter::performSurfaceProofRefresh(RuntimeSurfaceProofRefresh refresh) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (refresh.targetBundleId() && *refresh.targetBundleId() != appBundleId_) {
        recordSurfaceProofRefresh(".ignored");
        co_await performReset(currentSurfaceID(), "surfaceProofRefreshTargetNotHandled", false);
        co_return;
    }
    const std::optional<int32_t> target =
        refresh.targetProcessIdentifier() ? refresh.targetProcessIdentifier() : activeProcessIdentifier_;
    if (!target) {
        recordSurfaceProofRefresh(".ignored");
        co_await performReset(currentSurfaceID(), "surfaceProofRefreshMissingProcessIdentifier", false);
        co_return;
    }
    const int32_t processIdentifier = *target;
    if (hasBoundaryFor(processIdentifier)) {
        // The boundary's own reads decide.
        recordBoundary(".pretypingWritingContextBoundaryHeld");
        co_return;
    }

    const std::string reasonName(name(refresh.reason()));
    const uint64_t generation = advanceLifecycleGeneration();
    updateEngineDiagnosticAppBundleId();
    setActiveProcessIdentifier(processIdentifier);
    prepareHostAccessibilityBridgeIfNeeded(processIdentifier, "surfaceProofRefresh:" + reasonName);

    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    const ShouldContinue shouldContinue = [weak, generation] {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        return alive && alive->lifecycle_.generation() == generation;
    };
    const std::shared_ptr<Coordinator> coordinator = autocompleteCoordinator();
    co_await coordinator->refreshVisibleSurfaceProof(processIdentifier, refresh.reason(), shouldContinue);
    if (lifecycle_.generation() != generation) co_return;

    if (const std::optional<AutocompleteIdleModelPreparationToken>& token = refresh.idleModelPreparationToken()) {
        const std::optional<SuggestionSurfaceState>& proof = engine_->currentSurfaceProof();
        // Warm-up is for a focus proven by a read, never for a projection.
        if (proof && proof->proofKind == SuggestionSurfaceProofKind::live) engine_->noteProvenSupportedSurfaceFocus(*token);
    }
    co_await acceptReadyBufferedPlainTabRepeats(processIdentifier, "surfaceRefresh:" + reasonName, generation);
}

void NativeAppRuntimeAdapter::cancelPendingWork(const std::string& reason, bool preservesPretypingWritingContextBoundary) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (pretypingWritingContextBoundary_) {
        if (!preservesPretypingWritingContextBoundary) {
            // The abandonment advances the generation and cancels the pending refresh itself.
            abandonPretypingWritingContextTransition(pretypingWritingContextBoundary_->identifier, "pendingWorkCancelled:" + reason,
                                                     false);
        }
    } else {
        advanceLifecycleGeneration();
        cancelPendingRefresh();
    }
    record(".pendingWork.cancelled");
}

Async<void> NativeAppRuntimeAdapter::performReset(std::optional<std::string> surfaceID, std::string reason,
                                                  bool preservesPretypingWritingContextBoundary) {
    CORVALINE_ASSERT_MAIN_THREAD();
    uint64_t generation = 0;
    if (pretypingWritingContextBoundary_) {
        if (preservesPretypingWritingContextBoundary) co_return;
        abandonPretypingWritingContextTransition(pretypingWritingContextBoundary_->identifier, "runtimeReset:" + reason, false);
        generation = lifecycle_.generation();
        // The invalidation resets the pipeline for the boundary and removes it.
        if (std::optional<Task<void>> invalidation = pretypingWritingContextInvalidationTask_) co_await invalidation->value();
        // Newer work owns the adapter.
        if (lifecycle_.generation() != generation) co_return;
    } else {
        generation = advanceLifecycleGeneration();
    }
    cancelPendingRefresh();
    clearPretypingWritingContextBoundary("runtimeResetAfterInvalidation:" + reason);
    if (!surfaceID) engine_->setDiagnosticAppBundleId(appBundleId_);
    // The gate's target stays: the gate decides what a stale target may still do.
    activeProcessIdentifier_.reset();
    app_->activeProcessDidChange(std::nullopt);
    if (!surfaceID) hostAccessibilityBridge_.clear();
    if (lifecycle_.generation() != generation) co_return;

    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    const ShouldContinue shouldContinue = [weak, generation] {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        return alive && alive->lifecycle_.generation() == generation;
    };
    const bool resetsEverySurface = !surfaceID.has_value();
    const std::shared_ptr<Engine> engine = engine_;
    co_await engine->reset(std::move(surfaceID), std::move(reason), shouldContinue, std::nullopt);
    if (resetsEverySurface) updateEngineDiagnosticAppBundleId();
}

Async<void> NativeAppRuntimeAdapter::refreshDidComplete(int32_t processIdentifier, std::string reason) {
    if (!hasBoundaryFor(processIdentifier)) {
        co_await acceptReadyBufferedPlainTabRepeats(processIdentifier, "scheduledRefresh:" + reason, lifecycle_.generation());
        co_return;
    }
    if (pretypingWritingContextBoundary_->phase != PretypingWritingContextBoundaryPhase::resolvingFullContext) co_return;
    // Not awaited: the refresh that completed must not wait for the boundary's own read.
    const uint64_t boundaryIdentifier = pretypingWritingContextBoundary_->identifier;
    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    Task<void>::start([weak, processIdentifier, boundaryIdentifier, reason = std::move(reason)]() {
        return validateBoundaryAfterScheduledRefresh(weak, processIdentifier, boundaryIdentifier, reason);
    });
}

Async<void> NativeAppRuntimeAdapter::validateBoundaryAfterScheduledRefresh(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                                           int32_t processIdentifier,
                                                                           uint64_t boundaryIdentifier,
                                                                           std::string reason) {
    std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock();
    if (!alive) co_return;
    co_await alive->refreshPretypingWritingContext(processIdentifier, boundaryIdentifier,
                                                   "scheduledBoundaryRefreshValidation:" + reason, nullptr);
}

}  // namespace corvaline
