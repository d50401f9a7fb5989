// The writing projection's lease revalidation: what the coordinator does when the engine's stable
// writing projection aged past its lease while work still depended on it.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteCoordinator.h"

namespace corvaline {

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
    const std::optional<int32_t> active = activeProcessIdentifier();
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
    if (!engine_->writingProjectionLeaseRevalidationIsRequired(pending.requirement) || activeProcessIdentifier() != process) {
        clearPendingWritingProjectionLeaseRevalidation(pending);
        return;
    }
    if (!hostObservationIsCurrent(process)) {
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
    if (activeProcessIdentifier() != pending.processIdentifier) clearPendingWritingProjectionLeaseRevalidation(pending);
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
        self->activeProcessIdentifier() != process) {
        self->clearPendingWritingProjectionLeaseRevalidation(pending);
        co_return;
    }
    if (self->hostObservationIsCurrent(process)) {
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
    const std::optional<int32_t> active = self->activeProcessIdentifier();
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
    const std::optional<int32_t> active = activeProcessIdentifier();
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
    std::weak_ptr<RuntimeAutocompleteCoordinatorOwner> runtime = self->runtime_;
    std::optional<std::string> surfaceID = requirement.surfaceID;
    // The reset may outlive the coordinator; it is not kept alive for it.
    self.reset();
    co_await resetRuntime(std::move(runtime), std::move(surfaceID), std::move(runtimeResetReason));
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

}  // namespace corvaline
