// The pretyping writing-context boundary: while a product switches the writing context under
// the user before any typing, the old suggestion, reads and contract must not leak into the new
// context, and typing must not be projected against a context still being read. The boundary
// holds the process's refreshes and typed mutations, has the full context read and validated,
// and is then resolved, or abandoned with a pipeline reset (and, when asked, a full-context
// recovery read).

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

namespace corvaline {

Async<std::optional<uint64_t>> NativeAppRuntimeAdapter::beginPretypingWritingContextTransition(
    int32_t processIdentifier, std::string reason, ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (isCurrentTaskCancelled() || !shouldContinue() || !tabCaptureGate_->isPublisherActive(runtimeAdapterID_)) {
        co_return std::nullopt;
    }
    const uint64_t generation = advanceLifecycleGeneration();
    const uint64_t identifier = takeGeneration(nextPretypingWritingContextBoundaryIdentifier_);
    if (pretypingWritingContextBoundary_) {
        autocompleteCoordinator()->clearPretypingWritingContextValidation(pretypingWritingContextBoundary_->processIdentifier);
    }
    if (pretypingWritingContextRefreshTask_) std::exchange(pretypingWritingContextRefreshTask_, std::nullopt)->cancel();
    if (pretypingWritingContextInvalidationTask_) std::exchange(pretypingWritingContextInvalidationTask_, std::nullopt)->cancel();
    pretypingWritingContextBoundary_ = PretypingWritingContextBoundary{.identifier = identifier,
                                                                       .processIdentifier = processIdentifier,
                                                                       .phase = PretypingWritingContextBoundaryPhase::awaitingHostBinding,
                                                                       .mutationGeneration = 0};
    pretypingWritingContextValidator_ = nullptr;
    updateEngineDiagnosticAppBundleId();
    setActiveProcessIdentifier(processIdentifier);
    prepareHostAccessibilityBridgeIfNeeded(processIdentifier, "pretypingWritingContextTransition:" + reason);
    cancelPendingRefresh();
    clearVisibleAcceptance();
    recordBoundary(".pretypingWritingContextBoundaryStarted");

    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    const ShouldContinue stillThisBoundary = [weak, generation, identifier, processIdentifier] {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        return alive && !isCurrentTaskCancelled() && alive->tabCaptureGate_->isPublisherActive(alive->runtimeAdapterID_) &&
               alive->lifecycle_.generation() == generation && alive->pretypingWritingContextBoundary_ &&
               alive->pretypingWritingContextBoundary_->identifier == identifier &&
               alive->pretypingWritingContextBoundary_->processIdentifier == processIdentifier;
    };
    const std::shared_ptr<Engine> engine = engine_;
    co_await engine->reset(std::nullopt, "pretypingWritingContextTransition:" + reason, stillThisBoundary,
                           AutocompleteCancellationCachePolicy::invalidateCache);
    if (stillThisBoundary() && shouldContinue()) {
        recordBoundary(".pretypingWritingContextBoundaryReady");
        co_return identifier;
    }
    recordBoundary(".pretypingWritingContextBoundaryStartDiscarded");
    if (pretypingWritingContextBoundary_ && pretypingWritingContextBoundary_->identifier == identifier) {
        abandonPretypingWritingContextTransition(identifier, "transitionStartSuperseded:" + reason, false);
    }
    co_return std::nullopt;
}

Async<bool> NativeAppRuntimeAdapter::refreshPretypingWritingContext(int32_t processIdentifier,
                                                                    uint64_t boundaryIdentifier, std::string reason,
                                                                    std::function<bool()> authoritativeContextIsCurrent) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!pretypingWritingContextBoundary_ || pretypingWritingContextBoundary_->identifier != boundaryIdentifier ||
        pretypingWritingContextBoundary_->processIdentifier != processIdentifier) {
        recordBoundary(".pretypingWritingContextBoundaryRefreshSkipped");
        co_return false;
    }
    if (authoritativeContextIsCurrent) pretypingWritingContextValidator_ = std::move(authoritativeContextIsCurrent);
    if (!pretypingWritingContextValidator_) {
        recordBoundary(".pretypingWritingContextBoundaryRefreshSkipped");
        abandonPretypingWritingContextTransition(boundaryIdentifier, "missingAuthoritativeContextValidator:" + reason, true);
        co_return false;
    }

    pretypingWritingContextBoundary_->phase = PretypingWritingContextBoundaryPhase::resolvingFullContext;
    const PretypingWritingContextBoundary snapshot = *pretypingWritingContextBoundary_;
    const uint64_t generation = advanceLifecycleGeneration();
    updateEngineDiagnosticAppBundleId();
    setActiveProcessIdentifier(processIdentifier);
    prepareHostAccessibilityBridgeIfNeeded(processIdentifier, "pretypingWritingContext:" + reason);

    if (pretypingWritingContextRefreshTask_) pretypingWritingContextRefreshTask_->cancel();
    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    ShouldContinue stillThisRead = [weak, generation, snapshot] {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = weak.lock();
        return alive && alive->lifecycle_.generation() == generation && alive->pretypingWritingContextBoundary_ == snapshot;
    };
    std::function<bool()> validator = pretypingWritingContextValidator_;
    Task<bool> refresh = Task<bool>::start([weak, processIdentifier, reason, validator, stillThisRead] {
        return runPretypingWritingContextRefresh(weak, processIdentifier, reason, validator, stillThisRead);
    });
    pretypingWritingContextRefreshTask_ = refresh;
    const bool applied = co_await refresh.value();
    if (lifecycle_.generation() == generation) pretypingWritingContextRefreshTask_.reset();

    if (applied && lifecycle_.generation() == generation && pretypingWritingContextBoundary_ == snapshot) {
        // Still the same boundary, and no typing happened meanwhile.
        const std::function<bool()> check = pretypingWritingContextValidator_;
        if (check && check()) {
            resolvePretypingWritingContextBoundary(snapshot, reason + ":directRefreshApplied");
            co_return true;
        }
        recordBoundary(".pretypingWritingContextBoundaryValidationRejected");
        abandonPretypingWritingContextTransition(boundaryIdentifier, "authoritativeContextValidationRejected:" + reason, true);
        co_return false;
    }
    if (pretypingWritingContextBoundary_ && pretypingWritingContextBoundary_->identifier == boundaryIdentifier &&
        pretypingWritingContextBoundary_->processIdentifier == processIdentifier) {
        abandonPretypingWritingContextTransition(
            boundaryIdentifier, (applied ? "authoritativeContextRefreshSuperseded:" : "authoritativeContextRefreshNotApplied:") + reason,
            true);
    }
    co_return false;
}

Async<bool> NativeAppRuntimeAdapter::runPretypingWritingContextRefresh(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                                       int32_t processIdentifier, std::string reason,
                                                                       std::function<bool()> validator,
                                                                       ShouldContinue shouldContinue) {
    std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock();
    if (!alive) co_return false;
    const std::shared_ptr<Coordinator> coordinator = alive->autocompleteCoordinator();
    alive.reset();
    co_return co_await coordinator->refreshPretypingWritingContext(processIdentifier, std::move(reason), std::move(validator),
                                                                   std::move(shouldContinue));
}

void NativeAppRuntimeAdapter::abandonPretypingWritingContextTransition(uint64_t boundaryIdentifier,
                                                                       const std::string& reason,
                                                                       bool recoversCurrentWritingContext) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!pretypingWritingContextBoundary_ || pretypingWritingContextBoundary_->identifier != boundaryIdentifier) return;
    const uint64_t generation = advanceLifecycleGeneration();
    pretypingWritingContextBoundary_->phase = PretypingWritingContextBoundaryPhase::invalidating;
    const PretypingWritingContextBoundary boundary = *pretypingWritingContextBoundary_;
    cancelPendingRefresh();
    autocompleteCoordinator()->clearPretypingWritingContextValidation(boundary.processIdentifier);
    if (pretypingWritingContextRefreshTask_) std::exchange(pretypingWritingContextRefreshTask_, std::nullopt)->cancel();
    pretypingWritingContextValidator_ = nullptr;
    if (pretypingWritingContextInvalidationTask_) pretypingWritingContextInvalidationTask_->cancel();
    recordBoundary(".pretypingWritingContextBoundaryInvalidating");
    std::weak_ptr<NativeAppRuntimeAdapter> weak = this->weak_from_this();
    pretypingWritingContextInvalidationTask_ =
        Task<void>::start([weak, generation, boundary, reason, recoversCurrentWritingContext] {
            return runPretypingWritingContextInvalidation(weak, generation, boundary, reason, recoversCurrentWritingContext);
        });
}

Async<void> NativeAppRuntimeAdapter::runPretypingWritingContextInvalidation(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                                            uint64_t generation,
                                                                            PretypingWritingContextBoundary boundary,
                                                                            std::string reason, bool recovers) {
    const ShouldContinue stillInvalidating = [adapter, generation, boundary] {
        std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock();
        if (!alive || alive->lifecycle_.generation() != generation || !alive->pretypingWritingContextBoundary_) return false;
        const PretypingWritingContextBoundary& current = *alive->pretypingWritingContextBoundary_;
        return current.identifier == boundary.identifier && current.processIdentifier == boundary.processIdentifier &&
               current.phase == PretypingWritingContextBoundaryPhase::invalidating;
    };
    std::shared_ptr<Engine> engine;
    if (std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock()) engine = alive->engine_;
    if (!engine) co_return;
    co_await engine->reset(std::nullopt, "pretypingWritingContextBoundaryAbandoned:" + reason, stillInvalidating,
                           AutocompleteCancellationCachePolicy::invalidateCache);
    if (!stillInvalidating()) co_return;
    std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock();
    alive->pretypingWritingContextInvalidationTask_.reset();
    alive->pretypingWritingContextBoundary_.reset();
    alive->pretypingWritingContextValidator_ = nullptr;
    alive->recordBoundary(".pretypingWritingContextBoundaryAbandoned");
    if (recovers && alive->activeProcessIdentifier_ == boundary.processIdentifier) {
        alive->autocompleteCoordinator()->scheduleRefresh(Coordinator::RefreshRequest{
            .processIdentifier = boundary.processIdentifier,
            .reason = "pretypingWritingContextBoundaryRecovery:" + reason,
            .purpose = RuntimeAutocompleteRefreshPurpose::fullContextRecovery(),
            .timing = AutocompleteSurfaceRefreshRetryTiming::normal,
            .surfaceProofReason = std::nullopt,
            .readIntent = RuntimeAutocompleteRefreshReadIntent::fullContext,
            .firstSurfaceAcquisitionRetryCount = 0,
            .hostTextMutationReadRetryState = std::nullopt,
            .fullContextRecoveryObligation = std::nullopt,
            .writingProjectionLeaseRevalidationRequirement = std::nullopt});
    }
}

void NativeAppRuntimeAdapter::clearPretypingWritingContextBoundary(std::string_view reason) {
    (void)reason;
    if (!pretypingWritingContextBoundary_) return;
    autocompleteCoordinator()->clearPretypingWritingContextValidation(pretypingWritingContextBoundary_->processIdentifier);
    if (pretypingWritingContextRefreshTask_) std::exchange(pretypingWritingContextRefreshTask_, std::nullopt)->cancel();
    if (pretypingWritingContextInvalidationTask_) std::exchange(pretypingWritingContextInvalidationTask_, std::nullopt)->cancel();
    pretypingWritingContextBoundary_.reset();
    pretypingWritingContextValidator_ = nullptr;
    recordBoundary(".pretypingWritingContextBoundaryCleared");
}

void NativeAppRuntimeAdapter::resolvePretypingWritingContextBoundary(const PretypingWritingContextBoundary& boundary,
                                                                     std::string_view reason) {
    (void)reason;
    if (pretypingWritingContextBoundary_ != boundary) return;
    autocompleteCoordinator()->clearPretypingWritingContextValidation(boundary.processIdentifier);
    if (pretypingWritingContextRefreshTask_) std::exchange(pretypingWritingContextRefreshTask_, std::nullopt)->cancel();
    if (pretypingWritingContextInvalidationTask_) std::exchange(pretypingWritingContextInvalidationTask_, std::nullopt)->cancel();
    pretypingWritingContextBoundary_.reset();
    pretypingWritingContextValidator_ = nullptr;
    recordBoundary(".pretypingWritingContextBoundaryResolved");
}

}  // namespace corvaline
