// The coordinator's life and its pending refresh: making it, the pretyping writing-context
// refresh, the writing projection's lease revalidation, the scheduling of the one pending
// refresh and the roads back to the full context. The refresh run itself, its reads and the
// visible surface's proof are RuntimeAutocompleteCoordinator+Refresh.cpp.

#include "Application/Runtime/Pipeline/RuntimeAutocompleteCoordinator.h"

#include "Application/Runtime/App/RuntimeApp.h"

namespace corvaline {

std::shared_ptr<RuntimeAutocompleteCoordinator> RuntimeAutocompleteCoordinator::make(Arguments arguments) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto coordinator = std::make_shared<RuntimeAutocompleteCoordinator>(Private{}, std::move(arguments));
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = coordinator;
    coordinator->engine_->setWritingProjectionLeaseExpirationHandler(
        [weak](const WritingProjectionLeaseRevalidationRequirement& requirement) {
            if (std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock()) {
                alive->writingProjectionLeaseDidExpire(requirement);
            }
        });
    return coordinator;
}

RuntimeAutocompleteCoordinator::RuntimeAutocompleteCoordinator(Private, Arguments arguments)
    : app_(std::move(arguments.app)),
      engine_(std::move(arguments.engine)),
      diagnosticNamespace_(std::move(arguments.diagnosticNamespace)),
      appBundleId_(std::move(arguments.appBundleId)),
      appBundleIdProvider_(std::move(arguments.appBundleIdProvider)),
      rootProvider_(std::move(arguments.rootProvider)),
      activeProcessIdentifier_(std::move(arguments.activeProcessIdentifier)),
      hostObservationIsCurrent_(std::move(arguments.hostObservationIsCurrent)),
      contractsReader_(std::move(arguments.contractsReader)),
      suggestionSurfaceReader_(std::move(arguments.suggestionSurfaceReader)),
      contractsDiagnosticFields_(std::move(arguments.contractsDiagnosticFields)),
      makeRevisionId_(std::move(arguments.makeRevisionId)),
      resetRuntime_(std::move(arguments.resetRuntime)),
      refreshDidComplete_(std::move(arguments.refreshDidComplete)),
      defaultRefreshDelayNanoseconds_(
          std::max(arguments.defaultRefreshDelayNanoseconds, settlementPolicy().minimumRetryDelayNanoseconds())),
      firstSurfaceAcquisitionRetryLimit_(std::max(
          {arguments.firstSurfaceAcquisitionRetryLimit, settlementPolicy().firstSurfaceAcquisitionRetryLimit(), int64_t{0}})),
      viewportFullContextRecoveryQuietPeriodNanoseconds_(settlementPolicy().viewportFullContextRecoveryQuietPeriodNanoseconds()) {}

const AutocompleteSurfaceSettlementPolicy& RuntimeAutocompleteCoordinator::settlementPolicy() {
    return AutocompleteSurfaceSettlementPolicy::premium();
}

// The pretyping writing-context refresh: when the user moves to another conversation, message or
// section before typing, the new context is read at once, and the adapter's validation of that
// boundary gates every apply for the process for as long as it stays installed.

Async<bool> RuntimeAutocompleteCoordinator::refreshPretypingWritingContext(
    int32_t processIdentifier, std::string reason, std::function<bool()> validateBeforeApply, ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!shouldContinue() || activeProcessIdentifier_() != processIdentifier) {
        record(".pretypingWritingContextSkipped");
        co_return false;
    }
    pretypingWritingContextValidation_ = PretypingWritingContextValidation(processIdentifier, std::move(validateBeforeApply));
    // A refresh of the old context must not apply over the new one.
    cancelPendingRefresh();
    record(".pretypingWritingContextStarted");
    // The caller's await keeps the coordinator alive to the end of the refresh.
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = this->shared_from_this();
    const bool applied =
        co_await refresh(processIdentifier, std::move(reason), RuntimeAutocompleteRefreshPurpose::surfaceProof(), 0, std::nullopt,
                         RuntimeAutocompleteRefreshReadIntent::fullContext, false, std::nullopt, std::nullopt, std::nullopt,
                         std::move(shouldContinue));
    record(".pretypingWritingContextCompleted");
    co_return applied;
}

bool RuntimeAutocompleteCoordinator::validatePretypingWritingContextBeforeApply(int32_t processIdentifier,
                                                                                std::string_view reason) const {
    (void)reason;
    if (!pretypingWritingContextValidation_ || pretypingWritingContextValidation_->first != processIdentifier) return true;
    // A copy: the validation may clear or replace itself.
    const std::function<bool()> validation = pretypingWritingContextValidation_->second;
    if (validation()) return true;
    record(".pretypingWritingContextValidationRejected");
    return false;
}

void RuntimeAutocompleteCoordinator::clearPretypingWritingContextValidation(int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (pretypingWritingContextValidation_ && pretypingWritingContextValidation_->first == processIdentifier) {
        pretypingWritingContextValidation_.reset();
    }
}

// Revalidating the pipeline's stable writing projection once its lease ran out while work still
// depended on it: a full-context refresh of the right process, held while a refresh of that
// process runs, rechecked after one yield when the app or its host observation is not current,
// and otherwise failed closed by resetting the runtime for the surface.
//
// "Required" below is the pipeline's answer for the very requirement: every step asks again,
// because a reset, a full read or the end of the work clears it. Every task holds the coordinator
// weakly, yields once first and checks its record again after every suspension.

void RuntimeAutocompleteCoordinator::writingProjectionLeaseDidExpire(
    const WritingProjectionLeaseRevalidationRequirement& requirement) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!engine_->writingProjectionLeaseRevalidationIsRequired(requirement)) {
        record(".stableWritingProjectionLeaseExpirationSkipped");
        return;
    }
    const std::optional<int32_t> active = activeProcessIdentifier_();
    if (!active) {
        scheduleWritingProjectionLeaseFailClosedWithoutProcess(requirement, 0);
        return;
    }
    if (writingProjectionLeaseActiveProcessRecheck_ && writingProjectionLeaseActiveProcessRecheck_->task) {
        writingProjectionLeaseActiveProcessRecheck_->task->cancel();
    }
    writingProjectionLeaseActiveProcessRecheck_.reset();
    int64_t count = 0;
    if (const auto& old = pendingWritingProjectionLeaseRevalidation_;
        old && old->requirement == requirement && old->processIdentifier == *active) {
        count = old->firstSurfaceAcquisitionRetryCount;
    }
    pendingWritingProjectionLeaseRevalidation_ = PendingWritingProjectionLeaseRevalidation{
        .requirement = requirement, .processIdentifier = *active, .firstSurfaceAcquisitionRetryCount = count};
    if (writingProjectionLeaseHostObservationRecheckTask_) writingProjectionLeaseHostObservationRecheckTask_->cancel();
    writingProjectionLeaseHostObservationRecheckTask_.reset();
    resumePendingWritingProjectionLeaseRevalidationIfNeeded();
}

void RuntimeAutocompleteCoordinator::resumePendingWritingProjectionLeaseRevalidationIfNeeded() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!pendingWritingProjectionLeaseRevalidation_) return;
    const PendingWritingProjectionLeaseRevalidation pending = *pendingWritingProjectionLeaseRevalidation_;
    const int32_t process = pending.processIdentifier;
    if (!engine_->writingProjectionLeaseRevalidationIsRequired(pending.requirement) || activeProcessIdentifier_() != process) {
        clearPendingWritingProjectionLeaseRevalidation(pending);
        return;
    }
    if (!hostObservationIsCurrent_(process)) {
        scheduleWritingProjectionLeaseHostObservationRecheck(pending);
        return;
    }
    if (writingProjectionLeaseHostObservationRecheckTask_) writingProjectionLeaseHostObservationRecheckTask_->cancel();
    writingProjectionLeaseHostObservationRecheckTask_.reset();
    if (pendingRefresh_ && pendingRefresh_->isExecuting && pendingRefresh_->processIdentifier == process) {
        // The end of that refresh resumes the revalidation again.
        record(".stableWritingProjectionLeaseRevalidationHeld");
        return;
    }
    record(".stableWritingProjectionLeaseRevalidationRequested");
    scheduleRefresh(RefreshRequest{.processIdentifier = process,
                                   .reason = "stableWritingProjectionLeaseExpired",
                                   .purpose = RuntimeAutocompleteRefreshPurpose::fullContextRecovery(),
                                   .timing = AutocompleteSurfaceRefreshRetryTiming::normal,
                                   .surfaceProofReason = std::nullopt,
                                   .readIntent = RuntimeAutocompleteRefreshReadIntent::fullContext,
                                   .firstSurfaceAcquisitionRetryCount = 0,
                                   .hostTextMutationReadRetryState = std::nullopt,
                                   .fullContextRecoveryObligation = std::nullopt,
                                   .writingProjectionLeaseRevalidationRequirement = pending.requirement});
}

void RuntimeAutocompleteCoordinator::resumePendingWritingProjectionLeaseRevalidationIfNeeded(
    int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!pendingWritingProjectionLeaseRevalidation_) return;
    const PendingWritingProjectionLeaseRevalidation pending = *pendingWritingProjectionLeaseRevalidation_;
    if (pending.processIdentifier == processIdentifier) {
        resumePendingWritingProjectionLeaseRevalidationIfNeeded();
        return;
    }
    if (activeProcessIdentifier_() != pending.processIdentifier) clearPendingWritingProjectionLeaseRevalidation(pending);
}

void RuntimeAutocompleteCoordinator::scheduleWritingProjectionLeaseHostObservationRecheck(
    const PendingWritingProjectionLeaseRevalidation& pending) {
    if (writingProjectionLeaseHostObservationRecheckTask_) return;
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = this->weak_from_this();
    writingProjectionLeaseHostObservationRecheckTask_ = Task<void>::start(
        [weak, pending] { return runWritingProjectionLeaseHostObservationRecheck(weak, pending); });
}

Async<void> RuntimeAutocompleteCoordinator::runWritingProjectionLeaseHostObservationRecheck(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, PendingWritingProjectionLeaseRevalidation pending) {
    co_await withContinuation<void>([](Continuation<void> continuation) { continuation.resume(); });
    if (isCurrentTaskCancelled()) co_return;
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self) co_return;
    if (!self->pendingWritingProjectionLeaseRevalidation_ ||
        !sameRevalidation(*self->pendingWritingProjectionLeaseRevalidation_, pending)) {
        co_return;
    }
    self->writingProjectionLeaseHostObservationRecheckTask_.reset();
    const int32_t process = pending.processIdentifier;
    if (!self->engine_->writingProjectionLeaseRevalidationIsRequired(pending.requirement) ||
        self->activeProcessIdentifier_() != process) {
        self->clearPendingWritingProjectionLeaseRevalidation(pending);
        co_return;
    }
    if (self->hostObservationIsCurrent_(process)) {
        self->resumePendingWritingProjectionLeaseRevalidationIfNeeded();
        co_return;
    }
    self->clearPendingWritingProjectionLeaseRevalidation(pending);
    self->record(".stableWritingProjectionLeaseExpiredSurfaceCleared");
    self.reset();
    co_await resetWritingProjectionLeaseSurface(coordinator, pending.requirement,
                                                std::string("stableWritingProjectionLeaseExpiredHostObservationNotCurrent"),
                                                pending.firstSurfaceAcquisitionRetryCount);
}

void RuntimeAutocompleteCoordinator::scheduleWritingProjectionLeaseFailClosedWithoutProcess(
    const WritingProjectionLeaseRevalidationRequirement& requirement, int64_t firstSurfaceAcquisitionRetryCount) {
    if (pendingWritingProjectionLeaseRevalidation_) {
        const PendingWritingProjectionLeaseRevalidation pending = *pendingWritingProjectionLeaseRevalidation_;
        clearPendingWritingProjectionLeaseRevalidation(pending);
    }
    if (writingProjectionLeaseActiveProcessRecheck_ && writingProjectionLeaseActiveProcessRecheck_->task) {
        writingProjectionLeaseActiveProcessRecheck_->task->cancel();
    }
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = this->weak_from_this();
    Task<void> task = Task<void>::start([weak, requirement, count = firstSurfaceAcquisitionRetryCount] {
        return runWritingProjectionLeaseActiveProcessRecheck(weak, requirement, count);
    });
    writingProjectionLeaseActiveProcessRecheck_ = PendingWritingProjectionLeaseActiveProcessRecheck{
        .requirement = requirement, .firstSurfaceAcquisitionRetryCount = firstSurfaceAcquisitionRetryCount, .task = std::move(task)};
}

Async<void> RuntimeAutocompleteCoordinator::runWritingProjectionLeaseActiveProcessRecheck(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, WritingProjectionLeaseRevalidationRequirement requirement,
    int64_t firstSurfaceAcquisitionRetryCount) {
    co_await withContinuation<void>([](Continuation<void> continuation) { continuation.resume(); });
    // Whoever cancelled this recheck already replaced or dropped its record: a repeated expiry of
    // the same requirement must not lose the recheck that replaced this one.
    if (isCurrentTaskCancelled()) co_return;
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self) co_return;
    auto& recheck = self->writingProjectionLeaseActiveProcessRecheck_;
    if (!recheck || recheck->requirement != requirement) co_return;
    recheck.reset();
    if (!self->engine_->writingProjectionLeaseRevalidationIsRequired(requirement)) co_return;
    const std::optional<int32_t> active = self->activeProcessIdentifier_();
    if (active) {
        self->pendingWritingProjectionLeaseRevalidation_ = PendingWritingProjectionLeaseRevalidation{
            .requirement = requirement, .processIdentifier = *active, .firstSurfaceAcquisitionRetryCount = firstSurfaceAcquisitionRetryCount};
        self->resumePendingWritingProjectionLeaseRevalidationIfNeeded();
        co_return;
    }
    self->record(".stableWritingProjectionLeaseExpiredSurfaceCleared");
    self.reset();
    co_await resetWritingProjectionLeaseSurface(coordinator, requirement,
                                                std::string("stableWritingProjectionLeaseExpiredActiveProcessUnavailable"),
                                                firstSurfaceAcquisitionRetryCount);
}

void RuntimeAutocompleteCoordinator::restoreWritingProjectionLeaseRevalidationOwnershipIfNeeded(
    const WritingProjectionLeaseRevalidationRequirement& requirement, int64_t firstSurfaceAcquisitionRetryCount) {
    // The usual effect of the reset is that nothing requires it any more.
    if (!engine_->writingProjectionLeaseRevalidationIsRequired(requirement)) return;
    const std::optional<int32_t> active = activeProcessIdentifier_();
    if (!active) {
        scheduleWritingProjectionLeaseFailClosedWithoutProcess(requirement, firstSurfaceAcquisitionRetryCount);
        return;
    }
    pendingWritingProjectionLeaseRevalidation_ = PendingWritingProjectionLeaseRevalidation{
        .requirement = requirement, .processIdentifier = *active, .firstSurfaceAcquisitionRetryCount = firstSurfaceAcquisitionRetryCount};
    resumePendingWritingProjectionLeaseRevalidationIfNeeded();
}

void RuntimeAutocompleteCoordinator::failClosedWritingProjectionLeaseRevalidation(
    int32_t processIdentifier, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requirement,
    std::string_view failure, std::string_view runtimeResetReason) {
    (void)failure;
    const auto& pending = pendingWritingProjectionLeaseRevalidation_;
    if (!requirement || !pending || pending->processIdentifier != processIdentifier || pending->requirement != *requirement ||
        !engine_->writingProjectionLeaseRevalidationIsRequired(*requirement)) {
        return;
    }
    if (pendingRefresh_ && pendingRefresh_->processIdentifier == processIdentifier && pendingRefresh_->deferredRefresh &&
        pendingRefresh_->deferredRefresh->writingProjectionLeaseRevalidationRequirement == requirement) {
        pendingRefresh_->deferredRefresh.reset();
    }
    const PendingWritingProjectionLeaseRevalidation failed = *pending;
    clearPendingWritingProjectionLeaseRevalidation(failed);
    record(".stableWritingProjectionLeaseRevalidationFailedClosed");
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = this->weak_from_this();
    Task<void>::start([weak, requirement = failed.requirement, reason = std::string(runtimeResetReason),
                       count = failed.firstSurfaceAcquisitionRetryCount] {
        return runWritingProjectionLeaseFailClosedReset(weak, requirement, reason, count);
    });
}

Async<void> RuntimeAutocompleteCoordinator::runWritingProjectionLeaseFailClosedReset(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, WritingProjectionLeaseRevalidationRequirement requirement,
    std::string runtimeResetReason, int64_t firstSurfaceAcquisitionRetryCount) {
    co_await withContinuation<void>([](Continuation<void> continuation) { continuation.resume(); });
    if (isCurrentTaskCancelled()) co_return;
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self || !self->engine_->writingProjectionLeaseRevalidationIsRequired(requirement)) co_return;
    self.reset();
    co_await resetWritingProjectionLeaseSurface(coordinator, requirement, std::move(runtimeResetReason),
                                                firstSurfaceAcquisitionRetryCount);
}

Async<void> RuntimeAutocompleteCoordinator::resetWritingProjectionLeaseSurface(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, WritingProjectionLeaseRevalidationRequirement requirement,
    std::string runtimeResetReason, int64_t firstSurfaceAcquisitionRetryCount) {
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self) co_return;
    ResetRuntime resetRuntime = self->resetRuntime_;
    std::optional<std::string> surfaceID = requirement.surfaceID;
    // The reset may outlive the coordinator; it is not kept alive for it.
    self.reset();
    co_await resetRuntime(std::move(surfaceID), std::move(runtimeResetReason));
    self = coordinator.lock();
    if (!self) co_return;
    self->restoreWritingProjectionLeaseRevalidationOwnershipIfNeeded(requirement, firstSurfaceAcquisitionRetryCount);
}

void RuntimeAutocompleteCoordinator::clearPendingWritingProjectionLeaseRevalidation(
    const PendingWritingProjectionLeaseRevalidation& ifMatching) {
    if (!pendingWritingProjectionLeaseRevalidation_ || !sameRevalidation(*pendingWritingProjectionLeaseRevalidation_, ifMatching)) {
        return;
    }
    pendingWritingProjectionLeaseRevalidation_.reset();
    if (writingProjectionLeaseHostObservationRecheckTask_) writingProjectionLeaseHostObservationRecheckTask_->cancel();
    writingProjectionLeaseHostObservationRecheckTask_.reset();
}

std::optional<WritingProjectionLeaseRevalidationRequirement>
RuntimeAutocompleteCoordinator::effectiveWritingProjectionLeaseRevalidationRequirement(
    const std::optional<WritingProjectionLeaseRevalidationRequirement>& explicitRequirement, int32_t processIdentifier,
    AutocompleteReadScope readScope) const {
    if (readScope == AutocompleteReadScope::surfaceOnly) return std::nullopt;
    if (explicitRequirement) return explicitRequirement;
    const auto& pending = pendingWritingProjectionLeaseRevalidation_;
    if (pending && pending->processIdentifier == processIdentifier &&
        engine_->writingProjectionLeaseRevalidationIsRequired(pending->requirement)) {
        return pending->requirement;
    }
    return std::nullopt;
}

bool RuntimeAutocompleteCoordinator::deferredWritingProjectionLeaseWorkIsCurrent(const RefreshRequest& deferred) const {
    if (!deferred.writingProjectionLeaseRevalidationRequirement) return true;
    const auto& pending = pendingWritingProjectionLeaseRevalidation_;
    return pending && pending->processIdentifier == deferred.processIdentifier &&
           pending->requirement == *deferred.writingProjectionLeaseRevalidationRequirement &&
           engine_->writingProjectionLeaseRevalidationIsRequired(pending->requirement);
}

// The coordinator's one pending refresh: dropping, holding back, merging, coalescing or replacing
// requests against it; the refresh task; completion; and the first-surface acquisition rules.

void RuntimeAutocompleteCoordinator::scheduleRefresh(int32_t processIdentifier, std::string reason,
                                                     RuntimeAutocompleteRefreshPurpose purpose,
                                                     AutocompleteSurfaceRefreshRetryTiming timing) {
    scheduleRefresh(RefreshRequest{.processIdentifier = processIdentifier,
                                   .reason = std::move(reason),
                                   .purpose = std::move(purpose),
                                   .timing = timing,
                                   .surfaceProofReason = std::nullopt,
                                   .readIntent = RuntimeAutocompleteRefreshReadIntent::pipelinePreferred,
                                   .firstSurfaceAcquisitionRetryCount = 0,
                                   .hostTextMutationReadRetryState = std::nullopt,
                                   .fullContextRecoveryObligation = std::nullopt,
                                   .writingProjectionLeaseRevalidationRequirement = std::nullopt});
}

void RuntimeAutocompleteCoordinator::scheduleRefresh(RefreshRequest request) {
    CORVALINE_ASSERT_MAIN_THREAD();
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    using Intent = RuntimeAutocompleteRefreshReadIntent;
    const int32_t process = request.processIdentifier;

    // A viewport re-read that waits runs first; recovery after viewport changes has its own road.
    if (request.fullContextRecoveryObligation) {
        if (pendingRefresh_ && !pendingRefresh_->isExecuting && pendingRefresh_->processIdentifier == process &&
            pendingRefresh_->surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged &&
            pendingRefresh_->readIntent == Intent::surfaceOnly) {
            record(".viewportFullContextRecoveryHeld");
            return;
        }
    } else if (request.purpose.is<Purpose::TextMutation>() || request.purpose.is<Purpose::Acceptance>()) {
        cancelPendingViewportFullContextRecovery();
    }

    const bool hasPreviousSurface = engine_->currentSurfaceProof().has_value();
    const AutocompleteReadScope preferred = engine_->preferredReadScope();
    struct Effective {
        std::optional<WritingProjectionLeaseRevalidationRequirement> requirement;
        int64_t retryCount = 0;
        std::optional<RuntimeHostTextMutationReadRetryState> retryState;
    };
    auto effectiveFor = [&](Intent intent) {
        const AutocompleteReadScope scope = effectiveScope(intent, preferred, hasPreviousSurface);
        Effective effective;
        effective.requirement =
            effectiveWritingProjectionLeaseRevalidationRequirement(request.writingProjectionLeaseRevalidationRequirement, process, scope);
        effective.retryCount = effectiveFirstSurfaceAcquisitionRetryCount(
            request.firstSurfaceAcquisitionRetryCount, request.writingProjectionLeaseRevalidationRequirement,
            effective.requirement, process);
        // Retry progress belongs to the requirement it was made under.
        if (effective.requirement == request.writingProjectionLeaseRevalidationRequirement) {
            effective.retryState = request.hostTextMutationReadRetryState;
        }
        return effective;
    };
    const Effective first = effectiveFor(request.readIntent);

    const uint64_t d = defaultRefreshDelayNanoseconds_;
    uint64_t delay = 0;
    std::optional<DisplaySettlementRetryState> episode;
    if (request.purpose.isDisplaySettlement()) {
        const auto kind = request.purpose.is<Purpose::PlacementSettlement>() ? DisplaySettlementRetryKind::placement
                                                                             : DisplaySettlementRetryKind::geometry;
        const bool beginsEpisode = kind == DisplaySettlementRetryKind::placement
                                       ? request.purpose.as<Purpose::PlacementSettlement>()->beginsEpisode
                                       : request.purpose.as<Purpose::GeometrySettlement>()->beginsEpisode;
        int64_t attempt = 1;
        if (!beginsEpisode && displaySettlementRetryState_ && displaySettlementRetryState_->processIdentifier == process &&
            displaySettlementRetryState_->kind == kind) {
            attempt = displaySettlementRetryState_->attempt + 1;
        }
        delay = RuntimeAutocompleteRefreshDelayPolicy::displaySettlementDelay(attempt, request.timing, d);
        episode = DisplaySettlementRetryState{.processIdentifier = process, .kind = kind, .attempt = attempt};
    } else if (request.purpose.is<Purpose::TextMutation>() || request.purpose.is<Purpose::Acceptance>() ||
               request.purpose.is<Purpose::FullContextRecovery>()) {
        delay = 0;
    } else {
        delay = request.timing == AutocompleteSurfaceRefreshRetryTiming::typingFlow ? 0 : d;
    }
    // A read that typing overtook gives the host time to catch up, whatever the timing.
    if (request.hostTextMutationReadRetryState) delay = std::max(delay, d);

    const RuntimeAutocompleteRefreshPriority requestPriority = priority(request.purpose);

    if (pendingRefresh_ && shouldDeferUntilExecutingFirstSurfaceAcquisitionCompletes(*pendingRefresh_, process, request.purpose)) {
        RefreshRequest held = request;
        held.firstSurfaceAcquisitionRetryCount = first.retryCount;
        held.hostTextMutationReadRetryState = first.retryState;
        held.writingProjectionLeaseRevalidationRequirement = first.requirement;
        pendingRefresh_->deferredRefresh = mergeDeferredRefresh(pendingRefresh_->deferredRefresh, held);
        record(".coalesced");
        return;
    }

    const bool pendingForProcess = pendingRefresh_ && pendingRefresh_->processIdentifier == process;
    Intent intent = request.readIntent;
    if (pendingForProcess) intent = RuntimeAutocompleteRefreshMergePolicy::mergedReadIntent(pendingRefresh_->readIntent, intent);
    Effective second = effectiveFor(intent);

    if (pendingForProcess && pendingRefresh_->writingProjectionLeaseRevalidationRequirement == second.requirement &&
        pendingRefresh_->hostTextMutationReadRetryState) {
        second.retryState = combinedRetryState(second.retryState, pendingRefresh_->hostTextMutationReadRetryState);
    }

    if (pendingForProcess && !pendingRefresh_->isExecuting &&
        pendingRefresh_->writingProjectionLeaseRevalidationRequirement == second.requirement &&
        pendingRefresh_->firstSurfaceAcquisitionRetryCount == second.retryCount) {
        PendingRuntimeAutocompleteRefresh& pending = *pendingRefresh_;
        const bool sameRequest = pending.reason == request.reason && pending.purpose == request.purpose &&
                                 pending.timing == request.timing &&
                                 pending.hostTextMutationReadRetryState == request.hostTextMutationReadRetryState &&
                                 pending.fullContextRecoveryObligation == request.fullContextRecoveryObligation;
        const bool merges = rawValue(pending.priority) > rawValue(requestPriority) ||
                            (pending.priority == requestPriority && pending.surfaceProofReason == request.surfaceProofReason &&
                             (delay >= pending.delayNanoseconds || sameRequest));
        if (merges) {
            pending.readIntent = intent;
            pending.writingProjectionLeaseRevalidationRequirement = second.requirement;
            if (request.fullContextRecoveryObligation && !pending.purpose.is<Purpose::TextMutation>() &&
                !pending.purpose.is<Purpose::Acceptance>()) {
                pending.fullContextRecoveryObligation = request.fullContextRecoveryObligation;
            }
            record(".coalesced");
            return;
        }
    }

    const bool replaces = pendingRefresh_.has_value();
    if (replaces && pendingRefresh_->task) pendingRefresh_->task->cancel();
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    displaySettlementRetryState_ = episode;
    const uint64_t id = takeGeneration(nextPendingRefreshId_);
    const uint64_t generation = refreshGeneration_;
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = this->weak_from_this();
    Task<void> task = Task<void>::start([weak, id, generation, process, reason = request.reason, purpose = request.purpose, delay,
                                         surfaceProofReason = request.surfaceProofReason, retryCount = second.retryCount,
                                         retryState = second.retryState] {
        return runRefreshTask(weak, id, generation, process, reason, purpose, delay, surfaceProofReason, retryCount, retryState);
    });
    if (replaces) record(".replaced");
    pendingRefresh_ = PendingRuntimeAutocompleteRefresh{
        .id = id,
        .processIdentifier = process,
        .reason = std::move(request.reason),
        .purpose = std::move(request.purpose),
        .timing = request.timing,
        .delayNanoseconds = delay,
        .priority = requestPriority,
        .generation = generation,
        .surfaceProofReason = request.surfaceProofReason,
        .readIntent = intent,
        .firstSurfaceAcquisitionRetryCount = second.retryCount,
        .hostTextMutationReadRetryState = second.retryState,
        .fullContextRecoveryObligation = std::move(request.fullContextRecoveryObligation),
        .writingProjectionLeaseRevalidationRequirement = second.requirement,
        .task = std::move(task),
        .isExecuting = false,
        .deferredRefresh = std::nullopt,
    };
}

Async<void> RuntimeAutocompleteCoordinator::runRefreshTask(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, uint64_t id, uint64_t generation, int32_t processIdentifier,
    std::string reason, RuntimeAutocompleteRefreshPurpose purpose, uint64_t delayNanoseconds,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, int64_t firstSurfaceAcquisitionRetryCount,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState) {
    if (std::shared_ptr<RuntimeAutocompleteCoordinator> alive = coordinator.lock()) {
        alive->record(".scheduled");
    } else {
        co_return;
    }
    if (delayNanoseconds > 0) {
        co_await sleepFor(std::chrono::nanoseconds(delayNanoseconds));
    } else {
        // One turn of the main thread's other work.
        co_await withContinuation<void>([](Continuation<void> continuation) { continuation.resume(); });
    }
    if (isCurrentTaskCancelled()) co_return;
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self) co_return;
    co_await self->runScheduledRefresh(id, generation, processIdentifier, std::move(reason), std::move(purpose),
                                       surfaceProofReason, firstSurfaceAcquisitionRetryCount,
                                       std::move(hostTextMutationReadRetryState));
}

Async<void> RuntimeAutocompleteCoordinator::runScheduledRefresh(
    uint64_t id, uint64_t generation, int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, int64_t firstSurfaceAcquisitionRetryCount,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState) {
    if (!pendingRefresh_ || pendingRefresh_->id != id) co_return;
    if (pendingRefresh_->writingProjectionLeaseRevalidationRequirement &&
        !engine_->writingProjectionLeaseRevalidationIsRequired(*pendingRefresh_->writingProjectionLeaseRevalidationRequirement)) {
        record(".stableWritingProjectionLeaseRevalidationSkipped");
        finishPendingRefresh(id);
        co_return;
    }
    if (pendingRefresh_->fullContextRecoveryObligation &&
        engine_->fullContextRecoveryObligation() != pendingRefresh_->fullContextRecoveryObligation) {
        record(".fullContextRecoveryObligationSkipped");
        finishPendingRefresh(id);
        co_return;
    }
    pendingRefresh_->isExecuting = true;
    ShouldContinue shouldContinue = currentnessCheck(generation, processIdentifier);
    const RuntimeAutocompleteRefreshReadIntent readIntent = pendingRefresh_->readIntent;
    std::optional<AutocompleteFullContextRecoveryObligation> obligation = pendingRefresh_->fullContextRecoveryObligation;
    std::optional<WritingProjectionLeaseRevalidationRequirement> requirement =
        pendingRefresh_->writingProjectionLeaseRevalidationRequirement;
    const bool applied = co_await refresh(processIdentifier, reason, std::move(purpose), firstSurfaceAcquisitionRetryCount,
                                          surfaceProofReason, readIntent, true, std::move(hostTextMutationReadRetryState),
                                          std::move(obligation), std::move(requirement), shouldContinue);
    if (shouldContinue() && applied) {
        co_await refreshDidComplete_(processIdentifier, reason);
    } else {
        record(".completionSkipped");
    }
    finishPendingRefresh(id);
}

void RuntimeAutocompleteCoordinator::finishPendingRefresh(uint64_t id) {
    if (!pendingRefresh_ || pendingRefresh_->id != id) return;
    std::optional<RefreshRequest> held = std::move(pendingRefresh_->deferredRefresh);
    pendingRefresh_.reset();
    if (held && activeProcessIdentifier_() == held->processIdentifier && deferredWritingProjectionLeaseWorkIsCurrent(*held)) {
        scheduleRefresh(std::move(*held));
    }
    resumePendingWritingProjectionLeaseRevalidationIfNeeded();
}

void RuntimeAutocompleteCoordinator::cancelPendingRefresh() {
    CORVALINE_ASSERT_MAIN_THREAD();
    cancelPendingViewportFullContextRecovery();
    refreshGeneration_ = nextGeneration(refreshGeneration_);
    if (pendingRefresh_ && pendingRefresh_->task) pendingRefresh_->task->cancel();
    pendingRefresh_.reset();
    displaySettlementRetryState_.reset();
}

RuntimeAutocompleteCoordinator::ShouldContinue
RuntimeAutocompleteCoordinator::currentnessCheck(uint64_t generation, int32_t processIdentifier) {
    return [weak = this->weak_from_this(), generation, processIdentifier] {
        std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock();
        return alive && alive->refreshGeneration_ == generation && alive->activeProcessIdentifier_() == processIdentifier;
    };
}

std::optional<RuntimeHostTextMutationReadRetryState> RuntimeAutocompleteCoordinator::combinedRetryState(
    const std::optional<RuntimeHostTextMutationReadRetryState>& a, const std::optional<RuntimeHostTextMutationReadRetryState>& b) {
    if (!a) return b;
    if (!b) return a;
    if (a->capturedGeneration == b->capturedGeneration) {
        return RuntimeHostTextMutationReadRetryState{.capturedGeneration = a->capturedGeneration,
                                                     .attempt = std::max(a->attempt, b->attempt)};
    }
    return a->capturedGeneration > b->capturedGeneration ? a : b;
}

RuntimeAutocompleteCoordinator::RefreshRequest
RuntimeAutocompleteCoordinator::mergeDeferredRefresh(const std::optional<RefreshRequest>& existing,
                                                     const RefreshRequest& incoming) {
    if (!existing || existing->processIdentifier != incoming.processIdentifier) return incoming;
    auto viewportSurfaceOnly = [](const RefreshRequest& request) {
        return request.surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged &&
               request.readIntent == RuntimeAutocompleteRefreshReadIntent::surfaceOnly;
    };
    if (existing->fullContextRecoveryObligation && viewportSurfaceOnly(incoming)) return incoming;
    if (incoming.fullContextRecoveryObligation && viewportSurfaceOnly(*existing)) return *existing;

    const bool incomingLeads = rawValue(priority(incoming.purpose)) >= rawValue(priority(existing->purpose));
    const RefreshRequest& leading = incomingLeads ? incoming : *existing;
    RefreshRequest merged = leading;
    merged.readIntent = RuntimeAutocompleteRefreshMergePolicy::mergedReadIntent(existing->readIntent, incoming.readIntent);
    const AutocompleteReadScope scope =
        effectiveScope(merged.readIntent, engine_->preferredReadScope(), engine_->currentSurfaceProof().has_value());
    std::optional<WritingProjectionLeaseRevalidationRequirement> requirement =
        effectiveWritingProjectionLeaseRevalidationRequirement(std::nullopt, incoming.processIdentifier, scope);
    if (!requirement) requirement = incoming.writingProjectionLeaseRevalidationRequirement;
    if (!requirement) requirement = existing->writingProjectionLeaseRevalidationRequirement;
    merged.writingProjectionLeaseRevalidationRequirement = requirement;
    merged.firstSurfaceAcquisitionRetryCount =
        requirement ? effectiveFirstSurfaceAcquisitionRetryCount(incoming.firstSurfaceAcquisitionRetryCount,
                                                                 incoming.writingProjectionLeaseRevalidationRequirement,
                                                                 requirement, incoming.processIdentifier)
                    : leading.firstSurfaceAcquisitionRetryCount;
    std::optional<RuntimeHostTextMutationReadRetryState> retryState;
    if (existing->writingProjectionLeaseRevalidationRequirement == requirement) retryState = existing->hostTextMutationReadRetryState;
    if (incoming.writingProjectionLeaseRevalidationRequirement == requirement) {
        retryState = combinedRetryState(retryState, incoming.hostTextMutationReadRetryState);
    }
    merged.hostTextMutationReadRetryState = retryState;
    return merged;
}

SurfaceProofPendingRefreshDecision RuntimeAutocompleteCoordinator::surfaceProofPendingRefreshDecision(
    const PendingRuntimeAutocompleteRefresh& pending, int32_t processIdentifier, RuntimeSurfaceProofRefreshReason reason) const {
    using Kind = SurfaceProofPendingRefreshDecision::Kind;
    using Reason = RuntimeSurfaceProofRefreshReason;
    auto decide = [](Kind kind, std::string text) { return SurfaceProofPendingRefreshDecision{.kind = kind, .reason = std::move(text)}; };
    if (pending.fullContextRecoveryObligation) {
        return decide(Kind::preempt, std::string(name(reason)) + "PreemptsTrailingFullContextRecovery");
    }
    const bool sameProcess = pending.processIdentifier == processIdentifier;
    const std::optional<Reason> pendingReason = pending.surfaceProofReason;
    switch (reason) {
        case Reason::appSwitch:
            if (!sameProcess) return decide(Kind::preempt, "appSwitchDifferentProcess");
            if (pendingReason == Reason::appSwitch) return decide(Kind::skip, "sameProcessAppSwitchSurfaceProofPending");
            if (pendingReason == Reason::mouseFocusChanged) return decide(Kind::preempt, "appSwitchSameProcessFocusPendingRefresh");
            return decide(Kind::preempt, "appSwitchSameProcessNonFocusPendingRefresh");
        case Reason::mouseFocusChanged:
            if (!sameProcess) return decide(Kind::preempt, "mouseFocusDifferentProcessPendingRefresh");
            if (pendingReason == Reason::appSwitch || pendingReason == Reason::mouseFocusChanged) {
                return decide(Kind::preempt, "mouseFocusSameProcessAppOrFocusPendingRefresh");
            }
            return decide(Kind::preempt, "mouseFocusSameProcessNonFocusPendingRefresh");
        case Reason::viewportChanged:
            if (!sameProcess) return decide(Kind::preempt, "viewportChangedDifferentProcess");
            if (pending.isExecuting) return decide(Kind::deferAfterPending, "viewportChangedAfterReadMayHaveStarted");
            return decide(Kind::skip, "pendingRefreshWillReadAfterViewportChange");
        case Reason::hostTextSettled:
            if (!sameProcess) return decide(Kind::preempt, "hostTextSettledDifferentProcess");
            if (pending.isExecuting) return decide(Kind::deferAfterPending, "hostTextSettledAfterReadMayHaveStarted");
            return decide(Kind::preempt, "hostTextSettledRequiresAuthoritativeRead");
        case Reason::caretMoved:
        case Reason::nonTextKeyCommand:
            return decide(Kind::skip, "conservativePendingRefreshSkip");
    }
    return decide(Kind::skip, "conservativePendingRefreshSkip");
}

void RuntimeAutocompleteCoordinator::deferSurfaceProofRefreshAfterPending(uint64_t pendingRefreshId,
                                                                          int32_t processIdentifier,
                                                                          RuntimeSurfaceProofRefreshReason reason,
                                                                          const std::string& deferReason) {
    (void)deferReason;
    if (!pendingRefresh_ || pendingRefresh_->id != pendingRefreshId) return;
    RefreshRequest request{.processIdentifier = processIdentifier,
                           .reason = reason == RuntimeSurfaceProofRefreshReason::hostTextSettled
                                         ? "surfaceProofRefreshHostTextSettled"
                                         : "surfaceProofRefreshViewportChanged",
                           .purpose = RuntimeAutocompleteRefreshPurpose::surfaceProof(),
                           .timing = AutocompleteSurfaceRefreshRetryTiming::typingFlow,
                           .surfaceProofReason = reason,
                           .readIntent = RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                           .firstSurfaceAcquisitionRetryCount = 0,
                           .hostTextMutationReadRetryState = std::nullopt,
                           .fullContextRecoveryObligation = std::nullopt,
                           .writingProjectionLeaseRevalidationRequirement = std::nullopt};
    pendingRefresh_->deferredRefresh = mergeDeferredRefresh(pendingRefresh_->deferredRefresh, request);
    recordSurfaceProof(".deferredAfterPendingRefresh");
}

// -------------------------------------------------------------------------------------------------
// First-surface acquisition. No proven surface: neither the run's previous surface nor the
// pipeline's current proof.

int64_t RuntimeAutocompleteCoordinator::effectiveFirstSurfaceAcquisitionRetryCount(
    int64_t requestedCount, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requestRequirement,
    const std::optional<WritingProjectionLeaseRevalidationRequirement>& effectiveRequirement, int32_t processIdentifier) const {
    if (!effectiveRequirement) return requestedCount;
    const auto& pending = pendingWritingProjectionLeaseRevalidation_;
    if (pending && pending->requirement == *effectiveRequirement && pending->processIdentifier == processIdentifier &&
        engine_->writingProjectionLeaseRevalidationIsRequired(pending->requirement)) {
        return pending->firstSurfaceAcquisitionRetryCount;
    }
    return requestRequirement == effectiveRequirement ? requestedCount : 0;
}

int64_t RuntimeAutocompleteCoordinator::preserveFirstSurfaceAcquisitionRetryProgress(
    int64_t count, const std::optional<WritingProjectionLeaseRevalidationRequirement>& requirement, int32_t processIdentifier) {
    auto& pending = pendingWritingProjectionLeaseRevalidation_;
    if (!requirement || !pending || pending->requirement != *requirement || pending->processIdentifier != processIdentifier) {
        return count;
    }
    if (!engine_->writingProjectionLeaseRevalidationIsRequired(pending->requirement)) return count;
    pending->firstSurfaceAcquisitionRetryCount = std::max(pending->firstSurfaceAcquisitionRetryCount, count);
    return pending->firstSurfaceAcquisitionRetryCount;
}

bool RuntimeAutocompleteCoordinator::shouldRetryFirstSurfaceAcquisition(
    const std::optional<SuggestionSurfaceState>& previousSurface, AutocompleteReadScope readScope,
    const RuntimeAutocompleteRefreshPurpose& purpose, int64_t retryCount) const {
    return firstSurfaceAcquisitionRetryLimit_ > 0 && !previousSurface && !engine_->currentSurfaceProof() &&
           readScope == AutocompleteReadScope::fullContext && retryCount < firstSurfaceAcquisitionRetryLimit_ &&
           purpose.mayAcquireFirstSurface();
}

bool RuntimeAutocompleteCoordinator::firstSurfaceAcquisitionRetryIsExhausted(
    const std::optional<SuggestionSurfaceState>& previousSurface, AutocompleteReadScope readScope, int64_t retryCount) const {
    return firstSurfaceAcquisitionRetryLimit_ > 0 && !previousSurface && !engine_->currentSurfaceProof() &&
           readScope == AutocompleteReadScope::fullContext && retryCount >= firstSurfaceAcquisitionRetryLimit_;
}

bool RuntimeAutocompleteCoordinator::shouldDeferUntilExecutingFirstSurfaceAcquisitionCompletes(
    const PendingRuntimeAutocompleteRefresh& pending, int32_t processIdentifier, const RuntimeAutocompleteRefreshPurpose& purpose) const {
    return pending.isExecuting && pending.processIdentifier == processIdentifier && !engine_->currentSurfaceProof() &&
           pending.purpose.mayAcquireFirstSurface() && purpose.mayAcquireFirstSurface();
}

bool RuntimeAutocompleteCoordinator::shouldDeferModelBearingFirstSurfaceAcquisition(
    const std::optional<SuggestionSurfaceState>& previousSurface, const RuntimeAutocompleteRefreshPurpose& purpose) const {
    return !previousSurface && purpose.mayAcquireFirstSurface() && !engine_->currentSurfaceProof() && pendingRefresh_ &&
           pendingRefresh_->isExecuting && pendingRefresh_->deferredRefresh.has_value();
}

// The three roads to the full context after surface-only reads: a surface-only read that found
// no surface recovers once with the contracts; a surface-only apply that leaves the reused
// context unproven escalates to a full-context refresh; and an open full-context recovery
// obligation is read, after viewport changes only once the view has been still for the quiet
// period.

Async<SurfaceOnlyContractRecoveryResult> RuntimeAutocompleteCoordinator::recoverSurfaceOnlyWithContracts(
    int32_t processIdentifier, std::optional<AXUIElement> root, uint64_t revisionId, SuggestionSurfaceState previousSuggestionSurface,
    RuntimeAutocompleteRefreshPurpose purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason,
    std::optional<RuntimeHostTextMutationReadRetryState> hostTextMutationReadRetryState,
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation, ShouldContinue shouldContinue) {
    using Result = SurfaceOnlyContractRecoveryResult;
    using Read = RuntimeHostTextMutationFencedReadResult<ContractsReadResult>;
    const int32_t process = processIdentifier;
    if (!shouldContinue()) co_return Result::abandoned();

    const Read read = co_await readContracts(root, revisionId, process, std::string("surfaceOnlyRecovery"));
    if (isCurrentTaskCancelled() || !shouldContinue() || !hostObservationIsCurrent_(process)) co_return Result::abandoned();
    if (const auto* deferred = read.as<Read::Deferred>()) {
        co_return Result::hostTextMutationDeferred(deferred->deferral.capturedGeneration);
    }
    const auto& completed = *read.as<Read::Completed>();
    if (isCurrentTaskCancelled() || !shouldContinue()) co_return Result::abandoned();
    const auto* available = completed.value.as<ContractsReadResult::Available>();
    if (!available) co_return Result::contractsUnavailable();
    const Contracts contracts = available->contracts;
    const std::optional<RuntimeHostTextMutationCommitFence> commitFence = completed.commitFence;
    record(".contractsRead");

    ShouldContinue applyGate = [weak = this->weak_from_this(), process, shouldContinue] {
        if (!shouldContinue()) return false;
        std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock();
        return alive && alive->validatePretypingWritingContextBeforeApply(process, "surfaceOnlyRecovery");
    };
    if (!applyGate()) co_return Result::abandoned();
    const HostTextMutationCommitRetryContext retry{.currentRetryState = hostTextMutationReadRetryState,
                                                   .reason = HostTextMutationRetryReason::contractsSurfaceDecision,
                                                   .purpose = purpose,
                                                   .readIntent = RuntimeAutocompleteRefreshReadIntent::surfaceOnly,
                                                   .firstSurfaceAcquisitionRetryCount = 0,
                                                   .fullContextRecoveryObligation = fullContextRecoveryObligation,
                                                   .writingProjectionLeaseRevalidationRequirement = std::nullopt};
    const SuggestionSurfaceState readSurface = contracts.suggestionSurface;
    std::optional<std::string> clearSurfaceID = previousSuggestionSurface.surfaceID;
    std::optional<SuggestionSurfaceState> previous = previousSuggestionSurface;
    const std::optional<AcceptedSurfaceReadPlan> plan =
        co_await acceptedFullContractsSurfaceReadPlan(readSurface, process, clearSurfaceID, previous, false, surfaceProofReason,
                                                      commitFence, retry, applyGate);
    if (!plan) co_return Result::abandoned();

    std::optional<SuggestionInteraction> interaction = surfaceTextChangeInteraction(previous, readSurface);
    if (interaction) record(".surfaceTextChanged");
    if (isCurrentTaskCancelled() || !applyGate()) co_return Result::abandoned();
    record(".forwarded");
    const RuntimeAutocompletePipelineMutationResult result =
        co_await updateSessionWithFullRead(app_, engine_, contracts, std::move(interaction), commitFence, applyGate);
    switch (result) {
        case RuntimeAutocompletePipelineMutationResult::committed:
            scheduleFullContractsSurfaceReadRetryIfNeeded(*plan, process, surfaceProofReason, applyGate);
            co_return Result::applied();
        case RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence:
            if (isCurrentTaskCancelled() || !applyGate()) co_return Result::abandoned();
            // The retry waits for the typing that overtook the commit, not the one the read saw.
            co_return Result::hostTextMutationDeferred(HostTextMutationCaptureFence::latestGeneration(process));
        case RuntimeAutocompletePipelineMutationResult::skipped:
            co_return Result::abandoned();
    }
    co_return Result::abandoned();
}

Async<void> RuntimeAutocompleteCoordinator::requestSurfaceOnlyFullContextEscalationIfNeeded(
    SuggestionSurfaceState after, SurfaceOnlyFullContextEscalationContext context, int32_t processIdentifier,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, ShouldContinue shouldContinue) {
    using Kind = SurfaceOnlyFullContextEscalationDecision::Kind;
    const SurfaceOnlyFullContextEscalationDecision decision =
        surfaceOnlyFullContextEscalationDecision(after, context.previous, context.originalPurpose,
                                                 context.fullContextReadRequestGenerationBeforeApply, context.allowsEscalation,
                                                 shouldContinue);
    if (decision.kind == Kind::skip) {
        record(".surfaceOnlyFullContextEscalationSkipped");
        co_return;
    }
    record(".surfaceOnlyFullContextEscalationRequested");
    if (isCurrentTaskCancelled() || !shouldContinue()) {
        record(".surfaceOnlyFullContextEscalationSkipped");
        co_return;
    }
    scheduleSurfaceOnlyFullContextEscalation(after, processIdentifier, context.fullContextRefreshReason,
                                             context.fullContextRefreshPurpose, surfaceProofReason);
}

SurfaceOnlyFullContextEscalationDecision RuntimeAutocompleteCoordinator::surfaceOnlyFullContextEscalationDecision(
    const SuggestionSurfaceState& after, const std::optional<SuggestionSurfaceState>& previous,
    const RuntimeAutocompleteRefreshPurpose& originalPurpose, uint64_t fullContextReadRequestGenerationBeforeApply,
    bool allowsEscalation, const ShouldContinue& shouldContinue) const {
    using Decision = SurfaceOnlyFullContextEscalationDecision;
    if (isCurrentTaskCancelled()) return Decision::skip("taskCancelled");
    if (!shouldContinue()) return Decision::skip("staleGenerationOrProcess");
    if (!allowsEscalation) return Decision::skip("recursiveGuard");
    if (engine_->preferredReadScope() != AutocompleteReadScope::fullContext) {
        return Decision::skip("preferredScopeStillSurfaceOnly");
    }
    const std::optional<SuggestionSurfaceState> proof = engine_->currentSurfaceProof();
    if (!proof) return Decision::request("missingCurrentSurfaceProof");
    if (!sameSuggestionString(proof->surfaceID, after.surfaceID)) return Decision::request("currentProofSurfaceMismatch");
    if (!SuggestionTextBytes::equals(proof->draft, after.draft)) return Decision::request("currentProofDraftMismatch");
    if (proof->revisionId < after.revisionId) return Decision::request("currentProofStaleRevision");
    if (!canUseCurrentSurfaceForAcceptance(*proof)) return Decision::request("currentProofCannotProduceSuggestions");
    if (shouldRequestFullContextForValidSurfaceOnlyRead(originalPurpose, fullContextReadRequestGenerationBeforeApply, previous,
                                                        after)) {
        return Decision::request("preferredFullContextWithValidSurfaceProof");
    }
    return Decision::skip("validSurfaceOnlyReadKeepsStableContext");
}

bool RuntimeAutocompleteCoordinator::shouldRequestFullContextForValidSurfaceOnlyRead(
    const RuntimeAutocompleteRefreshPurpose& originalPurpose, uint64_t fullContextReadRequestGenerationBeforeApply,
    const std::optional<SuggestionSurfaceState>& previous, const SuggestionSurfaceState& surface) const {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    if (previous && !sameSuggestionString(previous->surfaceID, surface.surfaceID)) return true;
    const bool reusesContext = originalPurpose.is<Purpose::TextMutation>() ||
                               (originalPurpose.is<Purpose::TextSettlement>() && originalPurpose.preservesStableWritingProjection());
    if (!reusesContext) return true;
    // Typing keeps its context unless the apply itself made the pipeline ask for the full one.
    return engine_->fullContextReadRequestGeneration() > fullContextReadRequestGenerationBeforeApply;
}

void RuntimeAutocompleteCoordinator::scheduleSurfaceOnlyFullContextEscalation(
    const SuggestionSurfaceState& after, int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason) {
    const int32_t process = processIdentifier;
    if (activeProcessIdentifier_() != process) {
        record(".surfaceOnlyFullContextEscalationSkipped");
        return;
    }
    if (surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged) {
        if (std::optional<AutocompleteFullContextRecoveryObligation> obligation = engine_->fullContextRecoveryObligation();
            obligation && sameSuggestionString(obligation->surfaceID, after.surfaceID)) {
            scheduleViewportFullContextRecovery(*obligation, process, std::move(reason), std::move(purpose),
                                                RuntimeSurfaceProofRefreshReason::viewportChanged);
            return;
        }
    }
    scheduleOrDeferBehindExecutingRefresh(
        fullContextFollowUpRequest(process, std::move(reason), std::move(purpose), surfaceProofReason,
                                   RuntimeAutocompleteRefreshReadIntent::pipelinePreferred, std::nullopt),
        ".surfaceOnlyFullContextEscalationDeferred", ".surfaceOnlyFullContextEscalationScheduled");
}

void RuntimeAutocompleteCoordinator::scheduleOrDeferBehindExecutingRefresh(RefreshRequest request,
                                                                           std::string_view deferredEvent,
                                                                           std::string_view scheduledEvent) {
    if (pendingRefresh_ && pendingRefresh_->isExecuting && pendingRefresh_->processIdentifier == request.processIdentifier) {
        // Held back with the revalidation a full-context read would carry; scheduling adds it itself.
        request.writingProjectionLeaseRevalidationRequirement = effectiveWritingProjectionLeaseRevalidationRequirement(
            std::nullopt, request.processIdentifier, AutocompleteReadScope::fullContext);
        pendingRefresh_->deferredRefresh = mergeDeferredRefresh(pendingRefresh_->deferredRefresh, request);
        record(deferredEvent);
        return;
    }
    record(scheduledEvent);
    scheduleRefresh(std::move(request));
}

void RuntimeAutocompleteCoordinator::scheduleViewportFullContextRecovery(
    const AutocompleteFullContextRecoveryObligation& obligation, int32_t processIdentifier, std::string reason,
    RuntimeAutocompleteRefreshPurpose purpose, std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason) {
    if (pendingViewportFullContextRecovery_ && pendingViewportFullContextRecovery_->task) {
        pendingViewportFullContextRecovery_->task->cancel();
    }
    std::weak_ptr<RuntimeAutocompleteCoordinator> weak = this->weak_from_this();
    Task<void> task = Task<void>::start([weak, obligation, processIdentifier, reason = std::move(reason), purpose = std::move(purpose),
                                         surfaceProofReason, quiet = viewportFullContextRecoveryQuietPeriodNanoseconds_] {
        return runViewportFullContextRecovery(weak, obligation, processIdentifier, reason, purpose, surfaceProofReason, quiet);
    });
    pendingViewportFullContextRecovery_ =
        PendingViewportFullContextRecovery{.obligation = obligation, .processIdentifier = processIdentifier, .task = std::move(task)};
    record(".viewportFullContextRecoveryDeferred");
}

Async<void> RuntimeAutocompleteCoordinator::runViewportFullContextRecovery(
    std::weak_ptr<RuntimeAutocompleteCoordinator> coordinator, AutocompleteFullContextRecoveryObligation obligation,
    int32_t processIdentifier, std::string reason, RuntimeAutocompleteRefreshPurpose purpose,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, uint64_t quietPeriodNanoseconds) {
    if (coordinator.expired()) co_return;
    if (!co_await sleepFor(std::chrono::nanoseconds(quietPeriodNanoseconds))) co_return;
    std::shared_ptr<RuntimeAutocompleteCoordinator> self = coordinator.lock();
    if (!self) co_return;
    auto& pending = self->pendingViewportFullContextRecovery_;
    if (!pending || pending->obligation != obligation || pending->processIdentifier != processIdentifier) co_return;
    pending.reset();
    if (self->activeProcessIdentifier_() != processIdentifier || self->engine_->fullContextRecoveryObligation() != obligation) {
        self->record(".viewportFullContextRecoverySkipped");
        co_return;
    }
    self->record(".viewportFullContextRecoveryReleased");
    self->scheduleOrDeferBehindExecutingRefresh(
        fullContextFollowUpRequest(processIdentifier, std::move(reason), std::move(purpose), surfaceProofReason,
                                   RuntimeAutocompleteRefreshReadIntent::fullContext, obligation),
        ".viewportFullContextRecoveryQueued", ".viewportFullContextRecoveryScheduled");
}

void RuntimeAutocompleteCoordinator::cancelPendingViewportFullContextRecovery() {
    if (pendingViewportFullContextRecovery_ && pendingViewportFullContextRecovery_->task) {
        pendingViewportFullContextRecovery_->task->cancel();
    }
    pendingViewportFullContextRecovery_.reset();
}

void RuntimeAutocompleteCoordinator::scheduleTerminalFullContextRecoveryIfNeeded(
    const std::optional<AutocompleteFullContextRecoveryObligation>& supplied, int32_t processIdentifier,
    std::optional<RuntimeSurfaceProofRefreshReason> surfaceProofReason, const SurfaceReadPlanDiagnostic& diagnostic) {
    const std::optional<AutocompleteFullContextRecoveryObligation> held = engine_->fullContextRecoveryObligation();
    const std::optional<AutocompleteFullContextRecoveryObligation> obligation = supplied ? supplied : held;
    if (!obligation) return;
    if (held != obligation || !sameSuggestionString(obligation->surfaceID, diagnostic.surface.surfaceID) ||
        activeProcessIdentifier_() != processIdentifier) {
        return;
    }
    std::string reason = "terminalSurfaceReadHoldCurrentFullContextRecovery";
    if (surfaceProofReason == RuntimeSurfaceProofRefreshReason::viewportChanged) {
        scheduleViewportFullContextRecovery(*obligation, processIdentifier, std::move(reason),
                                            RuntimeAutocompleteRefreshPurpose::fullContextRecovery(), surfaceProofReason);
        return;
    }
    scheduleRefresh(fullContextFollowUpRequest(processIdentifier, std::move(reason),
                                               RuntimeAutocompleteRefreshPurpose::fullContextRecovery(), surfaceProofReason,
                                               RuntimeAutocompleteRefreshReadIntent::fullContext, obligation));
}

}  // namespace corvaline
