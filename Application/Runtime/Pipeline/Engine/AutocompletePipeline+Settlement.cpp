// The session's settlement questions asked as serialized mutations, and the short mutations that
// feed outside events into the session: interactions, unavailable proofs and contracts.

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

namespace {

// The one command the pipeline makes itself: the caller's guard refused.
constexpr AutocompleteSurfaceRefreshCommand kRefusal{.action = AutocompleteSurfaceRefreshAction::surfaceProofUnavailable,
                                                     .retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal};

}  // namespace

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::settlementDecision(
    std::weak_ptr<AutocompletePipeline> pipeline, SessionQuestion question,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    if (!shouldApply()) co_return kRefusal;
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return kRefusal;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled() || !shouldApply()) {
        self.endSessionMutation(granted.ticket);
        co_return kRefusal;
    }

    auto ask = [&]() { return question(self.session_); };
    std::optional<AutocompleteSurfaceRefreshDecision> decision = prepareUnderCommitFence(commitFence, ask);
    if (!decision) {
        self.endSessionMutation(granted.ticket);
        co_return std::nullopt;
    }

    // A guard that turns false now leaves the session's settlement advanced and applies nothing.
    if (decision->sessionUpdate && shouldApply()) {
        // A clear that gives the surface up completes even when the caller was cancelled.
        ApplyArguments arguments{};
        arguments.respectCurrentTaskCancellation =
            decision->command.action != AutocompleteSurfaceRefreshAction::surfaceProofUnavailable;
        co_await self.apply(std::move(*decision->sessionUpdate), arguments);
    }
    self.endSessionMutation(granted.ticket);
    co_return decision->command;
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::unfencedSettlementDecision(
    std::weak_ptr<AutocompletePipeline> pipeline, SessionQuestion question, ShouldApply shouldApply) {
    const std::optional<AutocompleteSurfaceRefreshCommand> command =
        co_await settlementDecision(std::move(pipeline), std::move(question), std::nullopt, std::move(shouldApply));
    co_return command.value_or(kRefusal);
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::textMutationSurfaceReadDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.textMutationSurfaceReadDecision(surface, clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::textMutationSurfaceReadDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.textMutationSurfaceReadDecision(surface, clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::surfaceReadMissingDecision(
    std::optional<std::string> clearSurfaceID, std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.surfaceReadMissingDecision(clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::surfaceReadMissingDecision(
    std::optional<std::string> clearSurfaceID, std::string reason,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.surfaceReadMissingDecision(clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::placementReadinessDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.placementReadinessDecision(surface, clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::placementReadinessDecision(
    SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [surface = std::move(surface), clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.placementReadinessDecision(surface, clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<AutocompleteSurfaceRefreshCommand> AutocompletePipeline::geometryStabilityDecision(
    std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current, std::optional<std::string> clearSurfaceID,
    std::string reason, ShouldApply shouldApply) {
    SessionQuestion question = [previous = std::move(previous), current = std::move(current),
                                clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.geometryStabilityDecision(previous, current, clearSurfaceID, reason);
    };
    return unfencedSettlementDecision(weak_from_this(), std::move(question), std::move(shouldApply));
}

Async<std::optional<AutocompleteSurfaceRefreshCommand>> AutocompletePipeline::geometryStabilityDecision(
    std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current, std::optional<std::string> clearSurfaceID,
    std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    SessionQuestion question = [previous = std::move(previous), current = std::move(current),
                                clearSurfaceID = std::move(clearSurfaceID),
                                reason = std::move(reason)](AutocompleteSession& session) {
        return session.geometryStabilityDecision(previous, current, clearSurfaceID, reason);
    };
    return settlementDecision(weak_from_this(), std::move(question), std::move(commitFence), std::move(shouldApply));
}

Async<void> AutocompletePipeline::beginSurfaceProofRefresh(ShouldApply shouldApply) {
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    if (isCurrentTaskCancelled() || !shouldApply()) co_return;
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return;
    AutocompletePipeline& self = *granted.pipeline;
    if (!isCurrentTaskCancelled() && shouldApply()) self.session_.beginSurfaceProofRefresh();
    self.endSessionMutation(granted.ticket);
}

Async<std::optional<SuggestionSurfaceState>> AutocompletePipeline::handleSurfaceInteraction(
    SuggestionInteraction interaction, std::optional<SuggestionSurfaceState> surfaceProof) {
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return std::nullopt;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled()) {
        self.endSessionMutation(granted.ticket);
        co_return std::nullopt;
    }

    AutocompleteSessionUpdate handled = self.session_.handle(interaction, surfaceProof);
    std::optional<AutocompleteSessionUpdate> recovered = self.recoverProjectedIdleKeystroke(handled, surfaceProof);
    AutocompleteSessionUpdate committing = recovered ? std::move(*recovered) : handled;
    if (!recovered) {
        if (isProjectedIdleKeystrokeUpdate(handled)) self.clearWritingProjectionAnchor();
        committing = fullContextFallbackForUnrecoveredProjectedIdleKeystroke(handled, interaction);
    }
    std::optional<SuggestionSurfaceState> committedProof = committing.surfaceProof;
    const ApplyArguments arguments{};
    co_await self.apply(std::move(committing), arguments);
    self.endSessionMutation(granted.ticket);
    co_return committedProof;
}

Async<bool> AutocompletePipeline::handleSurfaceProofUnavailable(
    std::optional<std::string> surfaceID, std::string reason, bool /*isTextMutation*/,
    std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease, bool retainAcceptanceStartLeaseDuringRecovery) {
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(
        pipeline, acceptanceStartLease, retainAcceptanceStartLeaseDuringRecovery, false);
    if (!granted.pipeline) co_return true;
    AutocompletePipeline& self = *granted.pipeline;
    AutocompleteSessionUpdate cleared = self.session_.handleSurfaceProofUnavailable(surfaceID, reason);
    ApplyArguments arguments{};
    arguments.respectCurrentTaskCancellation = false;
    co_await self.apply(std::move(cleared), arguments);
    self.endSessionMutation(granted.ticket);
    co_return true;
}

Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::handleProductWritingContractUnavailable(
    std::optional<std::string> surfaceID, std::string reason, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    ShouldApply shouldApply) {
    using Result = RuntimeAutocompletePipelineMutationResult;
    std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    if (isCurrentTaskCancelled() || !shouldApply()) co_return Result::skipped;
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return Result::skipped;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled() || !shouldApply()) {
        self.endSessionMutation(granted.ticket);
        co_return Result::skipped;
    }

    auto prepare = [&]() -> std::optional<AutocompleteSessionUpdate> {
        if (isCurrentTaskCancelled() || !shouldApply()) return std::nullopt;
        return self.session_.handleSurfaceProofUnavailable(surfaceID, reason);
    };
    std::optional<std::optional<AutocompleteSessionUpdate>> guarded = prepareUnderCommitFence(commitFence, prepare);
    if (!guarded || !*guarded) {
        self.endSessionMutation(granted.ticket);
        co_return guarded ? Result::skipped : Result::staleHostTextMutationFence;
    }
    std::optional<AutocompleteSessionUpdate> prepared = std::move(*guarded);
    ApplyArguments arguments{};
    arguments.respectCurrentTaskCancellation = false;
    co_await self.apply(std::move(*prepared), arguments);
    self.endSessionMutation(granted.ticket);
    co_return Result::committed;
}

// The gate between session mutations and Tab acceptance: a waiting acceptance overtakes queued
// mutations, is granted the start lease once nothing blocks it, and gives up as soon as its Tab is
// stale. The acceptance transaction opens with that lease.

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
    // Held weakly across the waits: the pipeline may be released while the acceptance waits.
    const std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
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
