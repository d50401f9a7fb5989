// Showing a suggestion through the hand-off, the render callback that decides whether the render
// may stand, the feedback commit and the placement refit.

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

Async<void> AutocompletePipeline::applyShow(AutocompleteSessionUpdate update, SuggestionDisplayPlan plan,
                                            std::optional<SuggestionOpportunity> opportunity, ApplyState state) {
    const bool wasPhysicallyShown = hasPhysicallyRenderedDisplay();

    std::optional<SuggestionSurfaceState> proof = update.surfaceProof ? update.surfaceProof : acceptedSurfaceProof_;
    if (!proof) {
        // Nothing to show it against: the screen is cleared instead, and no Tab capture published.
        const PhysicalDisplayClearSettlement cleared = co_await settlePhysicalDisplayClear(std::nullopt);
        (void)cleared;
        co_await applyFinish(std::move(update), state);
        co_return;
    }
    if (update.surfaceProof) acceptSurfaceProof(*update.surfaceProof);

    auto cells = std::make_shared<RenderFeedbackCells>();
    const AutocompleteDisplayOperationID operationID = session_.beginPhysicalDisplayShow(plan, *proof, opportunity);

    const std::weak_ptr<AutocompletePipeline> weak = weak_from_this();
    const std::string surfaceID = proof->surfaceID;
    SuggestionHandoffCoordinator::RenderIsCurrent renderIsCurrent = [weak, surfaceID] {
        std::shared_ptr<AutocompletePipeline> self = weak.lock();
        return self && self->writingProjectionLeaseAllowsAcceptance(surfaceID);
    };
    SuggestionHandoffCoordinator::OnRenderResolved onRenderResolved =
        [weak, surfaceID, plan, operationID, cells](const SuggestionInteraction& interaction) {
            std::shared_ptr<AutocompletePipeline> self = weak.lock();
            if (!self) return false;
            return self->resolveRender(interaction, surfaceID, plan, operationID, *cells);
        };
    SuggestionDisplayCommand command = SuggestionDisplayCommand::show(plan);
    SuggestionSurfaceState shownAgainst = *proof;
    const SuggestionDisplayApplyOutcome outcome =
        co_await suggestionHandoff_->apply(std::move(command), std::move(shownAgainst), std::move(renderIsCurrent),
                                           std::move(onRenderResolved));

    publishRetainedWritingProjectionLeaseRevalidationIfNeeded();

    if (!cells->resolved) {
        // The ledger still owes this show an outcome.
        const std::optional<SuggestionDisplayPlan>& current = suggestionHandoff_->currentDisplayPlan();
        const std::optional<SuggestionSurfaceState>& currentProof = suggestionHandoff_->currentSurfaceProof();
        if (outcome.is<SuggestionDisplayApplyOutcome::Unchanged>() && current == plan && currentProof) {
            session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::showCommitted(operationID, plan, *currentProof));
        } else {
            session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::showDeferred(operationID, plan.displayID()));
        }
    }

    const auto* resolved = outcome.as<SuggestionDisplayApplyOutcome::Resolved>();
    const bool placementChanged =
        resolved && resolved->interaction.is<SuggestionInteraction::DisplayPlacementChanged>();

    // Only the outermost show refits in place; inside a refit the re-fitted plan is rejected.
    if (state.arguments.placementRefitDepth >= 1 && placementChanged && cells->feedback) {
        if (const SuggestionDisplayPlan* refitted = cells->feedback->display.shownPlan()) {
            const SuggestionInteraction rejection = SuggestionInteraction::displayRenderRejected(
                refitted->displayID(), refitted->surfaceID(), refitted->revisionId(),
                SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::placementChangedRequiresRefit));
            cells->feedback = session_.handle(rejection, std::nullopt);
        }
    }
    const bool refit = placementChanged && cells->feedback &&
                       cells->feedback->display.is<AutocompleteDisplayUpdate::Show>();

    if (cells->feedback && !refit) {
        commitRenderFeedbackSynchronously(*cells->feedback, false);
        // The gate learns a rendered suggestion from the hand-off's own physical commit.
        if (!cells->feedback->tabCapture.is<AutocompleteTabCaptureUpdate::Unchanged>()) {
            publishToTabCaptureObservers(cells->feedback->tabCapture);
        }
    }

    if (!resolved) {
        co_await applyFinish(std::move(update), state);
        co_return;
    }
    if (!cells->feedback) {
        // The hand-off resolved without asking: clear what this plan may have left.
        const PhysicalDisplayClearSettlement cleared = co_await settlePhysicalDisplayClear(plan.surfaceID());
        (void)cleared;
        co_return;
    }

    bool abandoned = false;
    if (state.arguments.respectCurrentTaskCancellation && isCurrentTaskCancelled()) {
        abandon(update);
        abandoned = true;
    }
    if (resolved->interaction.is<SuggestionInteraction::DisplayRendered>() && !wasPhysicallyShown) {
        autocompleteTelemetry_->recordSuggestionShown();
    }
    if (abandoned) co_return;

    if (refit) {
        AutocompleteSessionUpdate refitUpdate = *cells->feedback;
        ApplyArguments nested = state.arguments;
        nested.reusingApplyEpoch = state.epoch;
        nested.placementRefitDepth = state.arguments.placementRefitDepth + 1;
        co_await apply(std::move(refitUpdate), std::move(nested));
    }
    co_await applyFinish(std::move(update), state);
}

bool AutocompletePipeline::resolveRender(const SuggestionInteraction& interaction, const std::string& surfaceID,
                                         const SuggestionDisplayPlan& expectedDisplayPlan,
                                         AutocompleteDisplayOperationID operationID, RenderFeedbackCells& cells) {
    const AutocompleteSession prior = session_;
    AutocompleteSessionUpdate feedback = session_.handle(interaction, std::nullopt);
    const bool leaseAllows = writingProjectionLeaseAllowsAcceptance(surfaceID);

    const bool isRender = interaction.is<SuggestionInteraction::DisplayRendered>();
    const bool isPlacementChange = interaction.is<SuggestionInteraction::DisplayPlacementChanged>();
    const bool authorized = ((isRender || isPlacementChange) && !leaseAllows)
                                ? false
                                : renderFeedbackAuthorizesPhysicalOutcome(interaction, feedback, expectedDisplayPlan);

    SuggestionInteraction effective = interaction;
    if ((isRender || isPlacementChange) && !authorized) {
        // The session never keeps the state it reached by believing a render that may not stand.
        session_ = prior;
        uint64_t displayID = 0;
        std::string renderedSurfaceID;
        uint64_t revisionId = 0;
        if (const auto* rendered = interaction.as<SuggestionInteraction::DisplayRendered>()) {
            displayID = rendered->displayID;
            renderedSurfaceID = rendered->surfaceID;
            revisionId = rendered->revisionId;
        } else if (const auto* changed = interaction.as<SuggestionInteraction::DisplayPlacementChanged>()) {
            displayID = changed->displayID;
            renderedSurfaceID = changed->surfaceID;
            revisionId = changed->revisionId;
        }
        effective = SuggestionInteraction::displayRenderRejected(
            displayID, std::move(renderedSurfaceID), revisionId,
            leaseAllows ? SuggestionRenderRejectionReason::renderProofRejected()
                        : SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::surroundingContextChanged));
        feedback = session_.handle(effective, std::nullopt);
    }
    cells.feedback = std::move(feedback);

    if (const auto* rendered = effective.as<SuggestionInteraction::DisplayRendered>(); rendered && authorized) {
        session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::showCommitted(
            operationID, rendered->renderedDisplayPlan, rendered->renderedSurfaceProof));
        physicallyRenderedSession_ = std::make_unique<AutocompleteSession>(session_);
        cells.resolved = true;
    } else if (const auto* rejected = effective.as<SuggestionInteraction::DisplayRenderRejected>()) {
        session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::showRejected(operationID, rejected->displayID));
        physicallyRenderedSession_.reset();
        cells.resolved = true;
    } else if (const auto* changed = effective.as<SuggestionInteraction::DisplayPlacementChanged>()) {
        session_.receivePhysicalDisplayEvent(AutocompletePhysicalDisplayEvent::showRejected(operationID, changed->displayID));
        physicallyRenderedSession_.reset();
        cells.resolved = true;
    }
    return authorized;
}

bool AutocompletePipeline::renderFeedbackAuthorizesPhysicalOutcome(const SuggestionInteraction& interaction,
                                                                   const AutocompleteSessionUpdate& feedbackUpdate,
                                                                   const SuggestionDisplayPlan& expectedDisplayPlan) {
    if (interaction.is<SuggestionInteraction::DisplayRenderRejected>()) return true;

    if (const auto* rendered = interaction.as<SuggestionInteraction::DisplayRendered>()) {
        return rendered->renderedDisplayPlan == expectedDisplayPlan &&
               feedbackUpdate.display.is<AutocompleteDisplayUpdate::Unchanged>() &&
               feedbackUpdate.tabCapture == AutocompleteTabCaptureUpdate::available(expectedDisplayPlan.nextAcceptanceCapture());
    }

    if (const auto* changed = interaction.as<SuggestionInteraction::DisplayPlacementChanged>()) {
        const SuggestionSurfaceState& current = changed->currentSurfaceProof;
        if (changed->displayID != expectedDisplayPlan.displayID() ||
            !sameSuggestionString(changed->surfaceID, expectedDisplayPlan.surfaceID()) ||
            changed->revisionId != expectedDisplayPlan.revisionId()) {
            return false;
        }
        if (!sameSuggestionString(current.surfaceID, changed->surfaceID)) return false;
        if (!SuggestionTextBytes::equals(current.draft, expectedDisplayPlan.expectedDraft())) return false;
        if (!current.canInject || !current.placementReadiness.is<SuggestionPlacementReadiness::Ready>()) return false;
        if (feedbackUpdate.surfaceProof != current) return false;
        if (const SuggestionDisplayPlan* refitted = feedbackUpdate.display.shownPlan()) {
            return sameSuggestionString(refitted->surfaceID(), changed->surfaceID) &&
                   SuggestionTextBytes::equals(refitted->expectedDraft(), current.draft) &&
                   refitted->revisionId() == current.revisionId && refitted->displayID() != changed->displayID;
        }
        return feedbackUpdate.display.is<AutocompleteDisplayUpdate::Clear>() &&
               feedbackUpdate.tabCapture.is<AutocompleteTabCaptureUpdate::Unavailable>();
    }
    return false;
}

void AutocompletePipeline::commitRenderFeedbackSynchronously(const AutocompleteSessionUpdate& update,
                                                             bool applyTabCapture) {
    if (update.requiredReadScope == AutocompleteReadScope::fullContext) {
        applyTransactionRequiredReadScope_ = AutocompleteReadScope::fullContext;
    }
    // Only scheduling that needs no waiting; a new request the feedback carries is not started here.
    if (update.modelSchedulingPolicy == AutocompleteModelSchedulingPolicy::cancelActiveRequest ||
        (update.modelSchedulingPolicy == AutocompleteModelSchedulingPolicy::replaceActiveRequest && !update.modelRequest)) {
        cancelActiveModelRequest(update.cancellationCachePolicy, "renderFeedback");
    }

    if (update.display.is<AutocompleteDisplayUpdate::Show>()) {
        acceptedSurfaceProof_.reset();
        clearWritingProjectionAnchor();
    } else if (update.surfaceProof) {
        acceptSurfaceProof(*update.surfaceProof);
    } else if (update.display.is<AutocompleteDisplayUpdate::Clear>() && !isSoftSameSurfaceClear(update)) {
        acceptedSurfaceProof_.reset();
        clearWritingProjectionAnchor();
    }

    if (!acceptedSurfaceProof_ || update.requiredReadScope == AutocompleteReadScope::fullContext) {
        preferredReadScopeStorage_ = AutocompleteReadScope::fullContext;
        advance(fullContextReadRequestGeneration_);
    }
    if (applyTabCapture) this->applyTabCapture(update.tabCapture);
}

}  // namespace corvaline
