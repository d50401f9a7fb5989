// Clearing what is physically shown through the session's ledger, and the retry of a display
// commit deferred while physical input was held.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include "AutoComplete/Session/AutocompleteSessionCore.h"

#include <utility>

namespace corvaline {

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
