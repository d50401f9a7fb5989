// The gate between session mutations and Tab acceptance: a waiting acceptance overtakes queued
// mutations, is granted the start lease once nothing blocks it, and gives up as soon as its Tab is
// stale. The acceptance transaction opens with that lease.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

bool AutocompletePipeline::isAcceptanceStartBlocked() const {
    return hasActiveAcceptanceTransaction() || activeSessionMutationTicket_.has_value() ||
           deferredPhysicalDisplaySettlement_.has_value() || hasAcceptanceStartLease();
}

bool AutocompletePipeline::isAcceptanceStartStillCurrent(const std::string& expectedSurfaceID,
                                                         const CurrentnessInvalidation& currentnessInvalidation,
                                                         const ShouldContinue& shouldContinue) {
    if (isCurrentTaskCancelled()) return false;
    if (!writingProjectionLeaseAllowsAcceptance(expectedSurfaceID)) return false;
    if (currentnessInvalidation && currentnessInvalidation->isInvalidated()) return false;
    return shouldContinue();
}

Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> AutocompletePipeline::waitUntilAcceptanceCanStart(
    std::string expectedSurfaceID, CurrentnessInvalidation currentnessInvalidation, ShouldContinue shouldContinue) {
    return waitUntilAcceptanceCanStartOperation(weak_from_this(), std::move(expectedSurfaceID),
                                                std::move(currentnessInvalidation), std::move(shouldContinue));
}

Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> AutocompletePipeline::waitUntilAcceptanceCanStartOperation(
    std::weak_ptr<AutocompletePipeline> pipeline, std::string expectedSurfaceID,
    CurrentnessInvalidation currentnessInvalidation, ShouldContinue shouldContinue) {
    {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self) co_return std::nullopt;
        CORVALINE_ASSERT_MAIN_THREAD();
        // While the count is above zero no queued mutation is resumed: the acceptance goes first.
        ++self->acceptanceStartWaiterCount_;
    }
    while (true) {
        {
            std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
            if (!self) co_return std::nullopt;
            if (!self->isAcceptanceStartStillCurrent(expectedSurfaceID, currentnessInvalidation, shouldContinue)) {
                --self->acceptanceStartWaiterCount_;
                self->resumeNextSessionMutationIfPossible();
                co_return std::nullopt;
            }
            if (!self->isAcceptanceStartBlocked()) {
                advance(self->nextAcceptanceStartLeaseID_);
                const AutocompleteAcceptanceStartLease lease{.id = self->nextAcceptanceStartLeaseID_};
                self->acceptanceStartLease_ = lease;
                self->acceptanceStartLeaseCurrentnessInvalidation_ = currentnessInvalidation;
                --self->acceptanceStartWaiterCount_;
                // No queued mutation is resumed: the lease now holds them back.
                co_return AutocompleteAcceptanceStartLeaseGuard(
                    lease, [weak = pipeline](const AutocompleteAcceptanceStartLease& unused) {
                        if (std::shared_ptr<AutocompletePipeline> owner = weak.lock()) {
                            owner->cancelAcceptanceStartReservation(unused);
                        }
                    });
            }
        }
        co_await waitForAcceptanceStartStateChange(pipeline, expectedSurfaceID, currentnessInvalidation, shouldContinue);
    }
}

void AutocompletePipeline::scheduleAcceptanceStartStateWaiterResumption(std::weak_ptr<AutocompletePipeline> pipeline,
                                                                        uint64_t waiterID) {
    // From any thread: pipeline state is touched only on the main thread.
    Task<void>::start([pipeline = std::move(pipeline), waiterID]() -> Async<void> {
        if (std::shared_ptr<AutocompletePipeline> self = pipeline.lock()) self->resumeAcceptanceStartStateWaiter(waiterID);
        co_return;
    });
}

Async<void> AutocompletePipeline::waitForAcceptanceStartStateChange(std::weak_ptr<AutocompletePipeline> pipeline,
                                                                    std::string expectedSurfaceID,
                                                                    CurrentnessInvalidation currentnessInvalidation,
                                                                    ShouldContinue shouldContinue) {
    uint64_t waiterID = 0;
    {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self) co_return;
        do {
            advance(self->nextAcceptanceStartStateWaiterID_);
        } while (self->acceptanceStartStateWaiters_.contains(self->nextAcceptanceStartStateWaiterID_));
        waiterID = self->nextAcceptanceStartStateWaiterID_;
    }

    auto suspend = [&](Continuation<void> continuation) {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self) {
            continuation.resume();
            return;
        }
        // Checked again inside the suspension: a change may have come in between.
        if (!self->isAcceptanceStartBlocked() ||
            !self->isAcceptanceStartStillCurrent(expectedSurfaceID, currentnessInvalidation, shouldContinue)) {
            continuation.resume();
            return;
        }
        self->acceptanceStartStateWaiters_.emplace(
            waiterID, AcceptanceStartStateWaiter{.continuation = continuation,
                                                 .currentnessInvalidation = currentnessInvalidation,
                                                 .currentnessObservation = std::nullopt});
        if (!currentnessInvalidation) return;
        std::optional<SuggestionAcceptanceCurrentnessInvalidation::Observation> observation =
            currentnessInvalidation->observe([weak = pipeline, waiterID] {
                scheduleAcceptanceStartStateWaiterResumption(weak, waiterID);
            });
        if (!observation) {
            self->resumeAcceptanceStartStateWaiter(waiterID);
            return;
        }
        auto registered = self->acceptanceStartStateWaiters_.find(waiterID);
        if (registered != self->acceptanceStartStateWaiters_.end()) {
            registered->second.currentnessObservation = observation;
        } else {
            currentnessInvalidation->removeObservation(*observation);
        }
    };
    auto onCancel = [weak = pipeline, waiterID] { scheduleAcceptanceStartStateWaiterResumption(weak, waiterID); };
    auto wait = [&suspend]() -> Async<void> { co_await withContinuation<void>(suspend); };
    co_await withTaskCancellationHandler(wait, onCancel);
}

void AutocompletePipeline::resumeAcceptanceStartStateWaiter(uint64_t waiterID) {
    auto found = acceptanceStartStateWaiters_.find(waiterID);
    if (found == acceptanceStartStateWaiters_.end()) return;
    AcceptanceStartStateWaiter waiter = std::move(found->second);
    acceptanceStartStateWaiters_.erase(found);
    if (waiter.currentnessInvalidation && waiter.currentnessObservation) {
        waiter.currentnessInvalidation->removeObservation(*waiter.currentnessObservation);
    }
    waiter.continuation.tryResume();
}

void AutocompletePipeline::resumeAcceptanceStartStateWaiters() {
    std::map<uint64_t, AcceptanceStartStateWaiter> waiters = std::move(acceptanceStartStateWaiters_);
    acceptanceStartStateWaiters_.clear();
    for (auto& [id, waiter] : waiters) {
        if (waiter.currentnessInvalidation && waiter.currentnessObservation) {
            waiter.currentnessInvalidation->removeObservation(*waiter.currentnessObservation);
        }
        waiter.continuation.tryResume();
    }
}

void AutocompletePipeline::cancelAcceptanceStartReservation(const AutocompleteAcceptanceStartLease& lease) {
    if (acceptanceStartLease_ != lease) return;
    acceptanceStartLease_.reset();
    acceptanceStartLeaseCurrentnessInvalidation_.reset();
    resumeNextSessionMutationIfPossible();
    resumeAcceptanceStartStateWaiters();
}

std::optional<uint64_t> AutocompletePipeline::beginAcceptanceTransaction(
    const std::optional<AutocompleteAcceptanceStartLease>& owningLease) {
    if (hasActiveAcceptanceTransaction() || activeSessionMutationTicket_ || deferredPhysicalDisplaySettlement_) {
        return std::nullopt;
    }
    if (!acceptanceStartLease_) {
        // A lease that is no longer held is stale.
        if (owningLease) return std::nullopt;
    } else {
        if (owningLease != acceptanceStartLease_) return std::nullopt;
        acceptanceStartLease_.reset();
        acceptanceStartLeaseCurrentnessInvalidation_.reset();
    }
    advance(nextAcceptanceTransactionID_);
    activeAcceptanceTransactionID_ = nextAcceptanceTransactionID_;
    return activeAcceptanceTransactionID_;
}

void AutocompletePipeline::endAcceptanceTransaction(uint64_t transactionID, const CurrentnessInvalidation& transactionToken) {
    if (activeAcceptanceCurrentnessInvalidation_ == transactionToken) activeAcceptanceCurrentnessInvalidation_.reset();
    if (activeAcceptanceTransactionID_ != transactionID) return;
    activeAcceptanceTransactionID_.reset();
    resumeNextSessionMutationIfPossible();
    resumeAcceptanceStartStateWaiters();
}

void AutocompletePipeline::revokeAcceptanceStartLeaseForLeaseExpiry() {
    acceptanceStartLease_.reset();
    acceptanceStartLeaseCurrentnessInvalidation_.reset();
    resumeAcceptanceStartStateWaiters();
    resumeNextSessionMutationIfPossible();
}

}  // namespace corvaline
