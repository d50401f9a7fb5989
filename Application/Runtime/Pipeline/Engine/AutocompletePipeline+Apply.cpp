// Carrying out one session update: the order of model scheduling and display, clear and unchanged
// displays, Tab capture, the root transaction's read scope and the deferred physical settlement.

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"

namespace corvaline {

Async<void> AutocompletePipeline::apply(AutocompleteSessionUpdate update, ApplyArguments arguments) {
    std::optional<SuggestionOpportunity> opportunity;
    if (update.display.is<AutocompleteDisplayUpdate::Show>()) opportunity = session_.suggestionOpportunity;

    // Settled before anything else, even for an update that is then abandoned.
    applyExactPhysicalAcceptanceSettlement(update.exactPhysicalAcceptanceSettlement, arguments.traceId);
    if (arguments.respectCurrentTaskCancellation && isCurrentTaskCancelled()) {
        abandon(update);
        co_return;
    }

    ApplyState state{.arguments = arguments};
    if (!arguments.reusingApplyEpoch) {
        advance(applyEpoch_);
        applyTransactionRequiredReadScope_ = update.requiredReadScope;
    } else {
        if (*arguments.reusingApplyEpoch != applyEpoch_) co_return;
        if (update.requiredReadScope == AutocompleteReadScope::fullContext) {
            applyTransactionRequiredReadScope_ = AutocompleteReadScope::fullContext;
        }
    }
    state.epoch = applyEpoch_;

    // A show publishes no Tab capture of its own (its render feedback does); a clear publishes
    // once the clear has settled.
    if (update.display.is<AutocompleteDisplayUpdate::Unchanged>()) applyTabCapture(update.tabCapture);

    if (shouldApplyModelSchedulingBeforeDisplay(update)) {
        applyModelScheduling(update, arguments.traceId);
        state.modelSchedulingRan = true;
        if (applyEpoch_ != state.epoch) co_return;
    }

    if (const SuggestionDisplayPlan* plan = update.display.shownPlan()) {
        SuggestionDisplayPlan shown = *plan;
        co_await applyShow(std::move(update), std::move(shown), std::move(opportunity), state);
        co_return;
    }

    if (update.display.is<AutocompleteDisplayUpdate::Unchanged>()) {
        if (update.surfaceProof) acceptSurfaceProof(*update.surfaceProof);
        if (suggestionHandoff_->currentDisplayPlan() && session_.hasVisibleRenderedDisplay()) {
            physicallyRenderedSession_ = std::make_unique<AutocompleteSession>(session_);
        }
        co_await applyFinish(std::move(update), state);
        co_return;
    }

    // Clear.
    std::optional<std::string> clearSurfaceID = update.clearSurfaceID;
    if (!clearSurfaceID && update.surfaceProof) clearSurfaceID = update.surfaceProof->surfaceID;
    if (!clearSurfaceID && acceptedSurfaceProof_) clearSurfaceID = acceptedSurfaceProof_->surfaceID;
    const std::optional<SuggestionDisplayPlan> displayedPlan = suggestionHandoff_->currentDisplayPlan();

    if (update.surfaceProof) {
        acceptSurfaceProof(*update.surfaceProof);
    } else if (!isSoftSameSurfaceClear(update)) {
        acceptedSurfaceProof_.reset();
        clearWritingProjectionAnchor();
    }

    const PhysicalDisplayClearSettlement settlement = co_await settlePhysicalDisplayClear(clearSurfaceID);
    if (applyEpoch_ != state.epoch) co_return;

    switch (settlement.outcome) {
        case SuggestionClearOutcome::cleared:
            if (!arguments.resolvingDeferredPhysicalDisplaySettlement) applyTabCapture(update.tabCapture);
            break;
        case SuggestionClearOutcome::notCommitted:
            if (arguments.resolvingDeferredPhysicalDisplaySettlement) co_return;
            applyTabCapture(update.tabCapture);
            break;
        case SuggestionClearOutcome::deferredForPhysicalInput: {
            // A clear of a plan whose Tab acceptance the input side already owns goes on.
            const bool ownedAcceptance = displayedPlan && exactPhysicalAcceptanceOwnerValidator_ &&
                                         exactPhysicalAcceptanceOwnerValidator_(displayedPlan->nextAcceptanceToken());
            if (!ownedAcceptance) {
                recordDeferredPhysicalDisplaySettlement(update, state, clearSurfaceID);
                co_return;
            }
            break;
        }
    }
    co_await applyFinish(std::move(update), state);
}

Async<void> AutocompletePipeline::applyFinish(AutocompleteSessionUpdate update, ApplyState state) {
    if (applyEpoch_ != state.epoch) co_return;
    if (state.arguments.respectCurrentTaskCancellation && isCurrentTaskCancelled()) {
        abandon(update);
        co_return;
    }
    if (!state.modelSchedulingRan) {
        applyModelScheduling(update, state.arguments.traceId);
        if (applyEpoch_ != state.epoch) co_return;
    }
    if (state.arguments.resolvingDeferredPhysicalDisplaySettlement) {
        co_await completeDeferredPhysicalDisplaySettlement(state.epoch);
        co_return;
    }
    if (state.isRoot()) commitRootApplyReadScope(applyTransactionRequiredReadScope_);
}

void AutocompletePipeline::abandon(const AutocompleteSessionUpdate& update) {
    if (!update.modelRequest) return;
    session_.cancelInFlightModelRequest(update.modelRequest->id);
    cancelRuntimeModelRequest(update.modelRequest->id, update.cancellationCachePolicy);
}

void AutocompletePipeline::acceptSurfaceProof(const SuggestionSurfaceState& proof) {
    acceptedSurfaceProof_ = proof;
    invalidateWritingProjectionAnchorIfNeeded(proof);
}

void AutocompletePipeline::applyTabCapture(const AutocompleteTabCaptureUpdate& update) {
    if (update.is<AutocompleteTabCaptureUpdate::Unchanged>()) return;
    if (tabCaptureStateApplier_) tabCaptureStateApplier_(update);
    publishToTabCaptureObservers(update);
}

void AutocompletePipeline::publishToTabCaptureObservers(const AutocompleteTabCaptureUpdate& update) {
    // An observer may append another; the list is walked by index.
    for (std::size_t index = 0; index < tabCaptureUpdateObservers_.size(); ++index) {
        const TabCaptureUpdateHandler observer = tabCaptureUpdateObservers_[index];
        observer(update);
    }
}

void AutocompletePipeline::applyExactPhysicalAcceptanceSettlement(
    const AutocompleteExactPhysicalAcceptanceSettlement& settlement, const std::optional<std::string>& /*traceId*/) {
    const auto* ready = settlement.as<AutocompleteExactPhysicalAcceptanceSettlement::Ready>();
    if (!ready) return;
    if (exactPhysicalAcceptanceSettlementApplier_) (void)exactPhysicalAcceptanceSettlementApplier_(ready->contract);
    publishToTabCaptureObservers(AutocompleteTabCaptureUpdate::settleExactPhysicalAcceptance(ready->contract));
}

bool AutocompletePipeline::mustCommitPhysicalClearBeforeModelScheduling(const AutocompleteSessionUpdate& update) const {
    return suggestionHandoff_->currentDisplayPlan().has_value() && update.display.is<AutocompleteDisplayUpdate::Clear>();
}

bool AutocompletePipeline::shouldApplyModelSchedulingBeforeDisplay(const AutocompleteSessionUpdate& update) const {
    switch (update.modelSchedulingPolicy) {
        case AutocompleteModelSchedulingPolicy::cancelActiveRequest:
        case AutocompleteModelSchedulingPolicy::replaceActiveRequest:
            return !mustCommitPhysicalClearBeforeModelScheduling(update);
        case AutocompleteModelSchedulingPolicy::preserveActiveRequest:
            return update.modelRequest.has_value() && !update.display.is<AutocompleteDisplayUpdate::Unchanged>();
    }
    return false;
}

void AutocompletePipeline::applyModelScheduling(const AutocompleteSessionUpdate& update,
                                                const std::optional<std::string>& traceId) {
    switch (update.modelSchedulingPolicy) {
        case AutocompleteModelSchedulingPolicy::preserveActiveRequest:
            if (update.modelRequest) schedule(*update.modelRequest, traceId);
            return;
        case AutocompleteModelSchedulingPolicy::replaceActiveRequest:
            if (update.modelRequest) {
                replaceActiveModelRequest(*update.modelRequest, update.cancellationCachePolicy, "sessionReplace", traceId);
                return;
            }
            cancelActiveModelRequest(update.cancellationCachePolicy, "sessionReplaceWithoutRequest");
            return;
        case AutocompleteModelSchedulingPolicy::cancelActiveRequest:
            cancelActiveModelRequest(update.cancellationCachePolicy, "sessionCancel");
            return;
    }
}

void AutocompletePipeline::recordDeferredPhysicalDisplaySettlement(const AutocompleteSessionUpdate& update,
                                                                   const ApplyState& state,
                                                                   const std::optional<std::string>& clearSurfaceID) {
    std::optional<AutocompleteSessionUpdate> blocked;
    if (!state.modelSchedulingRan) blocked = update;

    if (deferredPhysicalDisplaySettlement_ && deferredPhysicalDisplaySettlement_->applyEpoch == state.epoch) {
        DeferredPhysicalDisplaySettlement& held = *deferredPhysicalDisplaySettlement_;
        if (!held.blockedModelSchedulingUpdate) held.blockedModelSchedulingUpdate = std::move(blocked);
        if (!held.clearSurfaceID) held.clearSurfaceID = clearSurfaceID;
        if (held.requiredReadScope == AutocompleteReadScope::fullContext ||
            update.requiredReadScope == AutocompleteReadScope::fullContext) {
            held.requiredReadScope = AutocompleteReadScope::fullContext;
        } else {
            held.requiredReadScope = AutocompleteReadScope::surfaceOnly;
        }
        held.ownsRootApplyTransaction = held.ownsRootApplyTransaction || state.isRoot();
        if (!held.traceId) held.traceId = state.arguments.traceId;
        return;
    }

    std::optional<std::string> surfaceID = clearSurfaceID;
    if (!surfaceID) {
        const AutocompletePhysicalDisplayLedgerSnapshot snapshot = session_.physicalDisplayLedgerSnapshot();
        if (snapshot.committedDisplayPlan) surfaceID = snapshot.committedDisplayPlan->surfaceID();
    }
    deferredPhysicalDisplaySettlement_ = DeferredPhysicalDisplaySettlement{
        .applyEpoch = state.epoch,
        .blockedModelSchedulingUpdate = std::move(blocked),
        .tabCapture = update.tabCapture,
        .clearSurfaceID = std::move(surfaceID),
        .requiredReadScope = applyTransactionRequiredReadScope_,
        .ownsRootApplyTransaction = state.isRoot(),
        .traceId = state.arguments.traceId,
    };
}

Async<void> AutocompletePipeline::completeDeferredPhysicalDisplaySettlement(uint64_t applyEpoch) {
    if (!deferredPhysicalDisplaySettlement_ || deferredPhysicalDisplaySettlement_->applyEpoch != applyEpoch) co_return;
    DeferredPhysicalDisplaySettlement settlement = std::move(*deferredPhysicalDisplaySettlement_);
    deferredPhysicalDisplaySettlement_.reset();
    resumeAcceptanceStartStateWaiters();

    applyTabCapture(settlement.tabCapture);
    if (settlement.blockedModelSchedulingUpdate) {
        applyModelScheduling(*settlement.blockedModelSchedulingUpdate, settlement.traceId);
        if (applyEpoch_ == applyEpoch && settlement.ownsRootApplyTransaction) {
            commitRootApplyReadScope(settlement.requiredReadScope);
        }
    } else if (settlement.ownsRootApplyTransaction) {
        commitRootApplyReadScope(settlement.requiredReadScope);
    }
}

void AutocompletePipeline::commitRootApplyReadScope(AutocompleteReadScope scope) {
    preferredReadScopeStorage_ = acceptedSurfaceProof_ ? scope : AutocompleteReadScope::fullContext;
    if (preferredReadScope() == AutocompleteReadScope::fullContext) advance(fullContextReadRequestGeneration_);
}

bool AutocompletePipeline::isSoftSameSurfaceClear(const AutocompleteSessionUpdate& update) const {
    if (!update.display.is<AutocompleteDisplayUpdate::Clear>() || update.surfaceProof) return false;
    if (update.cancellationCachePolicy != AutocompleteCancellationCachePolicy::preserveCache) return false;
    if (update.requiredReadScope != AutocompleteReadScope::surfaceOnly) return false;
    if (!acceptedSurfaceProof_ || text::trimmingWhiteSpaceAndNewlines(acceptedSurfaceProof_->draft).empty()) return false;
    return !update.clearSurfaceID || sameSuggestionString(*update.clearSurfaceID, acceptedSurfaceProof_->surfaceID);
}

// Clearing what is physically shown through the session's ledger, and the retry of a display
// commit deferred while physical input was held.

Async<AutocompletePipeline::PhysicalDisplayClearSettlement> AutocompletePipeline::settlePhysicalDisplayClear(
    std::optional<std::string> surfaceID) {
    const AutocompleteDisplayOperationID operationID = session_.beginPhysicalDisplayClear(surfaceID);
    const SuggestionClearOutcome outcome = co_await suggestionHandoff_->clearOutcome(surfaceID);
    switch (outcome) {
        case SuggestionClearOutcome::cleared:
            session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::clearCommitted(operationID));
            break;
        case SuggestionClearOutcome::deferredForPhysicalInput:
            session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::clearDeferred(operationID));
            break;
        case SuggestionClearOutcome::notCommitted:
            session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::clearRejected(operationID));
            break;
    }
    if (!session_.physicalDisplayLedgerSnapshot().committedDisplayPlan) physicallyRenderedSession_.reset();
    co_return PhysicalDisplayClearSettlement{.outcome = outcome};
}

Async<RuntimePhysicalSuggestionClearSettlement> AutocompletePipeline::clearPhysicalSuggestionDisplay() {
    return clearPhysicalSuggestionDisplayOperation(weak_from_this());
}

Async<RuntimePhysicalSuggestionClearSettlement> AutocompletePipeline::clearPhysicalSuggestionDisplayOperation(
    std::weak_ptr<AutocompletePipeline> pipeline) {
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return RuntimePhysicalSuggestionClearSettlement::notCommitted;
    AutocompletePipeline& self = *granted.pipeline;

    const AutocompletePhysicalDisplayLedgerSnapshot snapshot = self.session_.physicalDisplayLedgerSnapshot();
    const std::optional<SuggestionDisplayPlan> displayed = self.suggestionHandoff_->currentDisplayPlan();
    if (!snapshot.committedDisplayPlan && snapshot.pendingOperationCount == 0 && !displayed) {
        self.physicallyRenderedSession_.reset();
        self.endSessionMutation(granted.ticket);
        co_return RuntimePhysicalSuggestionClearSettlement::alreadyEmpty;
    }
    std::optional<std::string> surfaceID;
    if (displayed) surfaceID = displayed->surfaceID();
    const PhysicalDisplayClearSettlement settlement = co_await self.settlePhysicalDisplayClear(std::move(surfaceID));
    RuntimePhysicalSuggestionClearSettlement result = RuntimePhysicalSuggestionClearSettlement::notCommitted;
    switch (settlement.outcome) {
        case SuggestionClearOutcome::cleared: result = RuntimePhysicalSuggestionClearSettlement::cleared; break;
        case SuggestionClearOutcome::deferredForPhysicalInput: result = RuntimePhysicalSuggestionClearSettlement::deferred; break;
        case SuggestionClearOutcome::notCommitted: result = RuntimePhysicalSuggestionClearSettlement::notCommitted; break;
    }
    self.endSessionMutation(granted.ticket);
    co_return result;
}

Async<bool> AutocompletePipeline::retryDeferredDisplayCommit() {
    return retryDeferredDisplayCommitOperation(weak_from_this());
}

Async<bool> AutocompletePipeline::retryDeferredDisplayCommitOperation(std::weak_ptr<AutocompletePipeline> pipeline) {
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, true);
    if (!granted.pipeline) co_return false;
    AutocompletePipeline& self = *granted.pipeline;

    // A settlement of an older epoch counts as absent here, and is left in place.
    std::optional<DeferredPhysicalDisplaySettlement> current;
    if (self.deferredPhysicalDisplaySettlement_ && self.deferredPhysicalDisplaySettlement_->applyEpoch == self.applyEpoch_) {
        current = self.deferredPhysicalDisplaySettlement_;
    }

    AutocompleteSessionUpdate update = self.session_.retryDeferredDisplayCommit();
    if (update == AutocompleteSessionUpdate::unchanged()) {
        if (!current) {
            self.endSessionMutation(granted.ticket);
            co_return false;
        }
        // The session has nothing left to retry, yet the screen still owes the deferred clear.
        update.display = AutocompleteDisplayUpdate::clear();
        update.clearSurfaceID = current->clearSurfaceID;
        update.decisions.push_back(AutocompleteSessionDecision("display.deferredCommitRetried", [] {
            return AutocompleteSessionDecision::Fields{{"reason", "typedPhysicalSettlementFallback"},
                                                       {"desiredPhysicalState", "empty"}};
        }));
    }

    if (!current) {
        const ApplyArguments arguments{};
        co_await self.apply(std::move(update), arguments);
        self.endSessionMutation(granted.ticket);
        co_return true;
    }
    const ApplyArguments arguments{.respectCurrentTaskCancellation = false,
                                   .traceId = current->traceId,
                                   .reusingApplyEpoch = current->applyEpoch,
                                   .placementRefitDepth = 0,
                                   .resolvingDeferredPhysicalDisplaySettlement = true};
    co_await self.apply(std::move(update), arguments);
    const bool resolved = !self.deferredPhysicalDisplaySettlement_.has_value();
    self.endSessionMutation(granted.ticket);
    co_return resolved;
}

}  // namespace corvaline
