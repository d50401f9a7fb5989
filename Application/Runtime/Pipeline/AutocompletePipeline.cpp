#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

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

Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::update(
    WritingAutocompleteContract writing, SuggestionSurfaceState surface, std::optional<SuggestionInteraction> interaction,
    std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) {
    return updateOperation(weak_from_this(), std::move(writing), std::move(surface), std::move(interaction),
                           std::move(commitFence), std::move(shouldApply));
}

Async<void> AutocompletePipeline::update(WritingAutocompleteContract writing, SuggestionSurfaceState surface,
                                         std::optional<SuggestionInteraction> interaction) {
    RuntimeAutocompletePipelineMutationResult result =
        co_await updateOperation(weak_from_this(), std::move(writing), std::move(surface), std::move(interaction),
                                 std::nullopt, ShouldApply([] { return true; }));
    (void)result;
}

Async<RuntimeAutocompletePipelineMutationResult> AutocompletePipeline::updateOperation(
    std::weak_ptr<AutocompletePipeline> pipeline, WritingAutocompleteContract writing, SuggestionSurfaceState surface,
    std::optional<SuggestionInteraction> interaction, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
    ShouldApply shouldApply) {
    using Result = RuntimeAutocompletePipelineMutationResult;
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

}  // namespace corvaline
