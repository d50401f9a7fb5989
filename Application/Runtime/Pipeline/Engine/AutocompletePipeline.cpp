#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <cassert>
#include <limits>
#include <map>
#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

std::string_view name(RuntimeAutocompletePipelineMutationResult result) {
    switch (result) {
        case RuntimeAutocompletePipelineMutationResult::committed: return "committed";
        case RuntimeAutocompletePipelineMutationResult::staleHostTextMutationFence: return "staleHostTextMutationFence";
        case RuntimeAutocompletePipelineMutationResult::skipped: return "skipped";
    }
    return "skipped";
}

AutocompletePipeline::AutocompletePipeline(std::shared_ptr<AutocompleteTextMeasuring> textMeasurer,
                                           AutocompleteSessionConfiguration configuration, Collaborators collaborators)
    : AutocompletePipeline(AutocompleteSession(std::move(textMeasurer), std::move(configuration)),
                           std::move(collaborators)) {}

AutocompletePipeline::AutocompletePipeline(AutocompleteSession session, Collaborators collaborators)
    : sessionStorage_(std::make_unique<AutocompleteSession>(std::move(session))),
      session_(*sessionStorage_),
      modelExecutor_(std::move(collaborators.modelExecutor)),
      suggestionHandoff_(std::move(collaborators.suggestionHandoff)),
      acceptedSurfaceProjector_(std::move(collaborators.acceptedSurfaceProjector)),
      autocompleteTelemetry_(collaborators.autocompleteTelemetry
                                 ? std::move(collaborators.autocompleteTelemetry)
                                 : std::make_shared<NoOpAutocompleteTelemetrySink>()),
      modelExecutionOutcomeObserver_(std::move(collaborators.onModelExecutionCompleted)),
      tabCaptureStateApplier_(std::move(collaborators.onTabCaptureUpdate)),
      exactPhysicalAcceptanceSettlementApplier_(std::move(collaborators.onExactPhysicalAcceptanceSettlement)),
      exactPhysicalAcceptanceOwnerValidator_(std::move(collaborators.hasExactPhysicalAcceptanceOwner)),
      defaultDiagnosticAppBundleId_(std::move(collaborators.diagnosticAppBundleId)),
      stableWritingProjectionMaximumAgeNanoseconds_(collaborators.stableWritingProjectionMaximumAgeNanoseconds),
      uptimeNanoseconds_(collaborators.uptimeNanoseconds ? std::move(collaborators.uptimeNanoseconds)
                                                         : UptimeNanoseconds([] { return Clock::uptimeNanoseconds(); })) {
    bootstrapFromHandoff();
}

AutocompletePipeline::~AutocompletePipeline() {
    // Waiters hold the pipeline weakly: resumed now, they find it gone and give up.
    std::vector<PendingSessionMutation> pending = std::move(pendingSessionMutations_);
    pendingSessionMutations_.clear();
    for (const PendingSessionMutation& mutation : pending) mutation.continuation.tryResume();
    std::map<uint64_t, AcceptanceStartStateWaiter> waiters = std::move(acceptanceStartStateWaiters_);
    acceptanceStartStateWaiters_.clear();
    for (auto& [id, waiter] : waiters) {
        if (waiter.currentnessInvalidation && waiter.currentnessObservation) {
            waiter.currentnessInvalidation->removeObservation(*waiter.currentnessObservation);
        }
        waiter.continuation.tryResume();
    }
    if (writingProjectionLeaseExpirationTask_) writingProjectionLeaseExpirationTask_->cancel();
}

void AutocompletePipeline::bootstrapFromHandoff() {
    if (!suggestionHandoff_) return;
    const std::optional<SuggestionDisplayPlan>& plan = suggestionHandoff_->currentDisplayPlan();
    const std::optional<SuggestionSurfaceState>& proof = suggestionHandoff_->currentSurfaceProof();
    if (!plan || !proof) return;
    session_.bootstrapCommittedPhysicalDisplay(*plan, *proof);
    if (session_.canPrepareAcceptance(*proof, plan->nextAcceptanceToken())) {
        physicallyRenderedSession_ = std::make_unique<AutocompleteSession>(session_);
    }
}

const std::optional<AutocompleteFullContextRecoveryObligation>&
AutocompletePipeline::fullContextRecoveryObligation() const {
    return session_.fullContextRecoveryObligation;
}

bool AutocompletePipeline::hasVisibleRenderedDisplay() const { return session_.hasVisibleRenderedDisplay(); }

bool AutocompletePipeline::hasPendingSurfaceTextMutationRead() const {
    return session_.hasPendingSurfaceTextMutationRead();
}

bool AutocompletePipeline::shouldDeferSurfaceProofRefreshForPendingTextMutation() const {
    return session_.shouldDeferSurfaceProofRefreshForPendingTextMutation();
}

void AutocompletePipeline::advance(uint64_t& counter) {
    counter = (counter == 0 || counter == std::numeric_limits<uint64_t>::max()) ? 1 : counter + 1;
}

bool AutocompletePipeline::hasPhysicallyRenderedDisplay() const {
    return physicallyRenderedSession_ && suggestionHandoff_->currentDisplayPlan().has_value();
}

void AutocompletePipeline::appendTabCaptureUpdateObserver(TabCaptureUpdateHandler observer) {
    tabCaptureUpdateObservers_.push_back(std::move(observer));
}

void AutocompletePipeline::noteSuggestionOpportunity(SuggestionOpportunity opportunity) {
    CORVALINE_ASSERT_MAIN_THREAD();
    session_.noteSuggestionOpportunity(std::move(opportunity));
    autocompleteTelemetry_->recordWritingActivity();
}

void AutocompletePipeline::setDiagnosticAppBundleId(std::optional<std::string> appBundleId) {
    diagnosticAppBundleIdOverride_ = std::move(appBundleId);
}

AutocompleteReadScope AutocompletePipeline::preferredReadScope() const {
    if (preferredReadScopeStorage_ == AutocompleteReadScope::fullContext) return AutocompleteReadScope::fullContext;
    if (retainedWritingProjectionLeaseRevalidationRequirement_ && hasContextSensitiveWritingProjectionLeaseWork()) {
        return AutocompleteReadScope::fullContext;
    }
    if (!writingProjectionAnchor_) {
        return hasWritingProjectionLeaseExpirationHandler() && hasContextSensitiveWritingProjectionLeaseWork()
                   ? AutocompleteReadScope::fullContext
                   : AutocompleteReadScope::surfaceOnly;
    }
    if (writingProjectionAnchor_->availability == WritingProjectionAnchorAvailability::suspendedAwaitingFullContext) {
        return AutocompleteReadScope::fullContext;
    }
    return isFresh(*writingProjectionAnchor_) ? AutocompleteReadScope::surfaceOnly : AutocompleteReadScope::fullContext;
}

// ---------------------------------------------------------------------------------------------------
// Tickets.

void AutocompletePipeline::activateSessionMutationTicket(uint64_t ticket) {
    activeSessionMutationTicket_ = ticket;
    advance(sessionMutationGeneration_);
}

Async<AutocompletePipeline::SessionMutationTicket> AutocompletePipeline::beginSessionMutationProcessing(
    std::weak_ptr<AutocompletePipeline> pipeline, bool resolvesDeferredPhysicalDisplaySettlement) {
    return beginSessionMutationProcessing(std::move(pipeline), std::nullopt, false,
                                          resolvesDeferredPhysicalDisplaySettlement);
}

Async<AutocompletePipeline::SessionMutationTicket> AutocompletePipeline::beginSessionMutationProcessing(
    std::weak_ptr<AutocompletePipeline> pipeline, std::optional<AutocompleteAcceptanceStartLease> owningAcceptanceStartLease,
    bool retainOwningAcceptanceStartLease, bool resolvesDeferredPhysicalDisplaySettlement) {
    uint64_t ticket = 0;
    {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self) co_return SessionMutationTicket{};
        CORVALINE_ASSERT_MAIN_THREAD();
        advance(self->nextSessionMutationTicket_);
        ticket = self->nextSessionMutationTicket_;
        const bool hasDeferred = self->deferredPhysicalDisplaySettlement_.has_value();
        const bool isFree = !self->hasActiveAcceptanceTransaction() && !self->activeSessionMutationTicket_;
        // Work on behalf of the lease holder goes ahead of every pending mutation.
        if (owningAcceptanceStartLease && self->acceptanceStartLease_ == owningAcceptanceStartLease && isFree &&
            !hasDeferred) {
            if (!retainOwningAcceptanceStartLease) {
                self->acceptanceStartLease_.reset();
                self->acceptanceStartLeaseCurrentnessInvalidation_.reset();
            }
            self->activateSessionMutationTicket(ticket);
            co_return SessionMutationTicket{std::move(self), ticket};
        }
        if (isFree && ((resolvesDeferredPhysicalDisplaySettlement && hasDeferred) ||
                       (!self->hasAcceptanceStartLease() && !hasDeferred))) {
            self->activateSessionMutationTicket(ticket);
            co_return SessionMutationTicket{std::move(self), ticket};
        }
    }
    // Wait without keeping the pipeline alive; whoever resumes this has activated the ticket.
    co_await withContinuation<void>([&](Continuation<void> continuation) {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self) {
            continuation.resume();
            return;
        }
        self->pendingSessionMutations_.push_back(PendingSessionMutation{
            .ticket = ticket,
            .resolvesDeferredPhysicalDisplaySettlement = resolvesDeferredPhysicalDisplaySettlement,
            .continuation = continuation,
        });
    });
    std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
    if (!self || self->activeSessionMutationTicket_ != ticket) co_return SessionMutationTicket{};
    co_return SessionMutationTicket{std::move(self), ticket};
}

void AutocompletePipeline::resumeNextSessionMutationIfPossible() {
    if (hasActiveAcceptanceTransaction() || activeSessionMutationTicket_ || pendingSessionMutations_.empty()) return;
    auto chosen = pendingSessionMutations_.begin();
    if (!deferredPhysicalDisplaySettlement_) {
        if (hasAcceptanceStartWaiters() || hasAcceptanceStartLease()) return;
    } else {
        while (chosen != pendingSessionMutations_.end() && !chosen->resolvesDeferredPhysicalDisplaySettlement) ++chosen;
        if (chosen == pendingSessionMutations_.end()) return;
    }
    PendingSessionMutation mutation = std::move(*chosen);
    pendingSessionMutations_.erase(chosen);
    activateSessionMutationTicket(mutation.ticket);
    mutation.continuation.resume();
}

void AutocompletePipeline::endSessionMutation(uint64_t ticket) {
    if (activeSessionMutationTicket_ != ticket) return;
    activeSessionMutationTicket_.reset();
    resumeNextSessionMutationIfPossible();
    resumeAcceptanceStartStateWaiters();
}

// ---------------------------------------------------------------------------------------------------
// The full update.

Async<void> AutocompletePipeline::update(WritingAutocompleteContract writing, SuggestionSurfaceState surface,
                                         std::optional<SuggestionInteraction> interaction) {
    RuntimeAutocompletePipelineMutationResult result = co_await update(std::move(writing), std::move(surface), std::move(interaction),
                                                                       std::nullopt, ShouldApply([] { return true; }));
    (void)result;
}

// Holds the pipeline weakly across its waits: `this` is touched only before the first one.
Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::update(
    WritingAutocompleteContract writing, SuggestionSurfaceState surface, std::optional<SuggestionInteraction> interaction,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    using Result = RuntimeAutocompletePipelineMutationResult;
    const std::weak_ptr<AutocompletePipeline> pipeline = weak_from_this();
    if (isCurrentTaskCancelled() || !shouldApply()) co_return Result::skipped;

    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return Result::skipped;
    AutocompletePipeline& self = *granted.pipeline;
    if (isCurrentTaskCancelled() || !shouldApply()) {
        self.endSessionMutation(granted.ticket);
        co_return Result::skipped;
    }

    // The guard, the anchor and the session change form one step, which with a fence runs inside
    // the fence's stable section: a host text mutation cannot fall between the check and the change.
    auto prepare = [&]() -> std::optional<AutocompleteSessionUpdate> {
        if (!shouldApply()) return std::nullopt;
        self.updateWritingProjectionAnchor(writing, surface, commitFence);
        return self.session_.update(writing, surface, interaction);
    };
    std::optional<std::optional<AutocompleteSessionUpdate>> guarded = prepareUnderCommitFence(commitFence, prepare);
    if (!guarded || !*guarded) {
        self.endSessionMutation(granted.ticket);
        co_return guarded ? Result::skipped : Result::staleHostTextMutationFence;
    }
    std::optional<AutocompleteSessionUpdate> prepared = std::move(*guarded);

    self.refreshActiveModelProgressInterest();
    const ApplyArguments arguments{};
    co_await self.apply(std::move(*prepared), arguments);
    self.endSessionMutation(granted.ticket);
    co_return Result::committed;
}

// Reset and runtime cancellation: everything the runtime holds for a suggestion goes, the model's
// prompt cache is kept or dropped as decided, and the clear goes through the display ledger.

AutocompletePipeline::RuntimeCancellationCachePolicyDecision AutocompletePipeline::cancellationCachePolicyDecision(
    const std::optional<std::string>& surfaceID, std::string_view source) const {
    const AutocompleteCancellationCachePolicy policy = session_.cancellationCachePolicyForClear(surfaceID);
    if (surfaceID) {
        return {.cachePolicy = policy, .cachePolicySource = std::string(source), .nilSurfacePreservedActiveCache = false};
    }
    if (policy == AutocompleteCancellationCachePolicy::preserveCache) {
        return {.cachePolicy = policy,
                .cachePolicySource = std::string(source) + ":nilSurfaceActiveCachePreservation",
                .nilSurfacePreservedActiveCache = true};
    }
    return {.cachePolicy = policy,
            .cachePolicySource = std::string(source) + ":nilSurfaceNoActiveCache",
            .nilSurfacePreservedActiveCache = false};
}

void AutocompletePipeline::dropWritingProjectionLeaseRevalidationRequirements() {
    retainedWritingProjectionLeaseRevalidationRequirement_.reset();
    publishedWritingProjectionLeaseRevalidationRequirement_.reset();
}

void AutocompletePipeline::dropRuntimeSurfaceState() {
    acceptedSurfaceProof_.reset();
    clearWritingProjectionAnchor();
    dropWritingProjectionLeaseRevalidationRequirements();
    idlePreparedFocusRoutingIdentifier_.reset();
}

Async<void> AutocompletePipeline::cancelRuntimeWorkAndClear(std::optional<std::string> clearSurfaceID,
                                                            AutocompleteCancellationCachePolicy cachePolicy,
                                                            std::string reason) {
    // A display commit or render feedback of an earlier apply is stale from here on.
    advance(applyEpoch_);
    hardCancelActiveModelRequest(cachePolicy, reason);
    dropRuntimeSurfaceState();
    session_.cancelFullContextRecovery();
    const PhysicalDisplayClearSettlement settlement = co_await settlePhysicalDisplayClear(std::move(clearSurfaceID));
    (void)settlement;
}

Async<void> AutocompletePipeline::cancelRuntimeWork(std::optional<std::string> surfaceID, std::string reason,
                                                    AutocompleteCancellationCachePolicy cachePolicy,
                                                    std::string /*cachePolicySource*/,
                                                    bool /*nilSurfacePreservedActiveCache*/) {
    return cancelRuntimeWorkOperation(weak_from_this(), std::move(surfaceID), std::move(reason), cachePolicy);
}

Async<void> AutocompletePipeline::cancelRuntimeWorkOperation(std::weak_ptr<AutocompletePipeline> pipeline,
                                                             std::optional<std::string> surfaceID, std::string reason,
                                                             AutocompleteCancellationCachePolicy cachePolicy) {
    std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
    if (!self) co_return;
    CORVALINE_ASSERT_MAIN_THREAD();
    // Without a ticket the clear below is settled only because nothing else owns the ledger: an
    // acceptance suspended in acceptNext would overwrite it with its own feedback.
    assert(!self->hasActiveAcceptanceTransaction() && "runtime work is cancelled only after an acceptance has ended");

    // Only the accepted proof names the surface: what the hand-off displays is not consulted.
    std::optional<std::string> clearSurfaceID = std::move(surfaceID);
    if (!clearSurfaceID && self->acceptedSurfaceProof_) clearSurfaceID = self->acceptedSurfaceProof_->surfaceID;
    co_await self->cancelRuntimeWorkAndClear(std::move(clearSurfaceID), cachePolicy, std::move(reason));
}

Async<bool> AutocompletePipeline::reset(std::optional<std::string> surfaceID, std::string reason,
                                        std::function<bool()> shouldContinue,
                                        std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride) {
    return resetOperation(weak_from_this(), std::move(surfaceID), std::move(reason), std::move(shouldContinue),
                          cancellationCachePolicyOverride);
}

Async<bool> AutocompletePipeline::resetOperation(
    std::weak_ptr<AutocompletePipeline> pipeline, std::optional<std::string> surfaceID, std::string reason,
    std::function<bool()> shouldContinue, std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride) {
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return false;
    AutocompletePipeline& self = *granted.pipeline;
    if (!shouldContinue()) {
        self.endSessionMutation(granted.ticket);
        co_return false;
    }

    std::optional<std::string> clearSurfaceID = surfaceID;
    if (!clearSurfaceID && self.acceptedSurfaceProof_) clearSurfaceID = self.acceptedSurfaceProof_->surfaceID;
    if (!clearSurfaceID) {
        if (const std::optional<SuggestionDisplayPlan>& plan = self.suggestionHandoff_->currentDisplayPlan()) {
            clearSurfaceID = plan->surfaceID();
        }
    }
    // The decision asks about the surface the caller named, not the one resolved for the clear.
    const RuntimeCancellationCachePolicyDecision decision =
        cancellationCachePolicyOverride
            ? RuntimeCancellationCachePolicyDecision{.cachePolicy = *cancellationCachePolicyOverride,
                                                     .cachePolicySource = "explicitResetOverride",
                                                     .nilSurfacePreservedActiveCache = false}
            : self.cancellationCachePolicyDecision(surfaceID, "sessionReset");

    co_await self.cancelRuntimeWorkAndClear(clearSurfaceID, decision.cachePolicy, reason);
    if (!shouldContinue()) {
        // The cancellation and the clear stay done; the session keeps its state.
        self.endSessionMutation(granted.ticket);
        co_return false;
    }
    // Whatever was set again while the clear was suspended goes too.
    self.dropRuntimeSurfaceState();

    AutocompleteSessionUpdate update = self.session_.reset(clearSurfaceID, reason);
    const ApplyArguments arguments{};
    co_await self.apply(std::move(update), arguments);
    self.endSessionMutation(granted.ticket);
    co_return true;
}

}  // namespace corvaline
