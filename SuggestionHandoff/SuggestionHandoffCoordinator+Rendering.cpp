// Rendering: one render's turn in the queue, the commit handed to the renderer, and what each
// of its handlers may commit to the record of what is on screen.

#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"

#include <memory>
#include <optional>
#include <utility>

#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionRenderCommit.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

SuggestionInteraction rejectedInteraction(const SuggestionDisplayPlan& plan, SuggestionRenderRejectionReason reason) {
    return SuggestionInteraction::displayRenderRejected(plan.displayID(), plan.surfaceID(), plan.revisionId(),
                                                        std::move(reason));
}

}  // namespace

// What a render's commit handlers report back to the render once the executor returns.
struct SuggestionHandoffCoordinator::RenderOutcomeState {
    SuggestionDisplayApplyOutcome resolution = SuggestionDisplayApplyOutcome::unchanged();
    std::optional<SuggestionRenderRejectionReason> rejectionReason;
    bool clearBeforeReplay = false;
};

// Everything a render's commit handlers capture. The executor may keep the
// commit beyond the render, so the coordinator is held weakly.
struct SuggestionHandoffCoordinator::RenderContext {
    std::weak_ptr<SuggestionHandoffCoordinator> coordinator;
    uint64_t generation;
    uint64_t operationID;
    SuggestionDisplayPlan plan;
    SuggestionSurfaceState requestedSurfaceProof;
    SuggestionPhysicalDisplayClaim claim;
    RenderIsCurrent renderIsCurrent;
    OnRenderResolved onRenderResolved;
    std::shared_ptr<RenderOutcomeState> outcome;
};

SuggestionDisplayApplyOutcome SuggestionHandoffCoordinator::notChangedOutcome() const {
    return shouldDeferReplacementRender_() ? SuggestionDisplayApplyOutcome::deferredForAcceptance()
                                           : SuggestionDisplayApplyOutcome::unchanged();
}

Async<SuggestionDisplayApplyOutcome> SuggestionHandoffCoordinator::render(SuggestionDisplayPlan plan,
                                                                          SuggestionSurfaceState surfaceProof,
                                                                          RenderIsCurrent renderIsCurrent,
                                                                          OnRenderResolved onRenderResolved) {
    const uint64_t operationID = reserveRendererOperation(plan.surfaceID());
    const uint64_t generation = ++renderGeneration_;
    resumeStateWaiters();

    auto isStillWanted = [&] {
        return renderGeneration_ == generation && !isRenderOperationSuperseded(operationID) && renderIsCurrent();
    };
    while (!isAdmitted(operationID)) {
        if (isCurrentTaskCancelled() || isRenderOperationSuperseded(operationID) || !renderIsCurrent()) {
            cancelRendererOperation(operationID);
            co_return SuggestionDisplayApplyOutcome::unchanged();
        }
        co_await waitForStateChange([&] { return isStillWanted() && !isAdmitted(operationID); }, nullptr);
        if (!isStillWanted()) {
            cancelRendererOperation(operationID);
            co_return SuggestionDisplayApplyOutcome::unchanged();
        }
    }
    if (isCurrentTaskCancelled() || !isStillWanted()) {
        cancelRendererOperation(operationID);
        co_return SuggestionDisplayApplyOutcome::unchanged();
    }

    ++inFlightRenderCount_;
    auto outcome = co_await actRender(operationID, generation, std::move(plan), std::move(surfaceProof),
                                      std::move(renderIsCurrent), std::move(onRenderResolved));
    finishRendererOperation(operationID);
    co_return outcome;
}

Async<SuggestionDisplayApplyOutcome> SuggestionHandoffCoordinator::actRender(uint64_t operationID,
                                                                             uint64_t generation,
                                                                             SuggestionDisplayPlan plan,
                                                                             SuggestionSurfaceState surfaceProof,
                                                                             RenderIsCurrent renderIsCurrent,
                                                                             OnRenderResolved onRenderResolved) {
    const auto preflight = renderPreflight(plan, surfaceProof);
    if (const auto* rejected = preflight.as<SuggestionRenderPreflight::Rejected>()) {
        co_return co_await clearAfterRejection(visibleDisplayPlan_, plan, rejectedInteraction(plan, rejected->reason),
                                               RejectionClearKind::preflight, nullptr, onRenderResolved);
    }
    if (visibleDisplayPlan_ == plan && visibleSurfaceProof_ == surfaceProof) {
        co_return SuggestionDisplayApplyOutcome::unchanged();
    }
    const std::optional<SuggestionDisplayPlan> replacedPlan = visibleDisplayPlan_;
    if (replacedPlan && shouldDeferReplacementRender_()) {
        co_return SuggestionDisplayApplyOutcome::deferredForAcceptance();
    }

    auto outcome = std::make_shared<RenderOutcomeState>();
    auto context = std::make_shared<RenderContext>(RenderContext{
        .coordinator = weak_from_this(),
        .generation = generation,
        .operationID = operationID,
        .plan = plan,
        .requestedSurfaceProof = surfaceProof,
        .claim = physicalDisplayClaimProvider_(),
        .renderIsCurrent = renderIsCurrent,
        .onRenderResolved = onRenderResolved,
        .outcome = outcome,
    });
    auto commit = std::make_shared<SuggestionRenderCommit>(
        [context](const SuggestionSurfaceState& renderedSurfaceProof, const SuggestionRenderCommit::PhysicalShow& show,
                  const SuggestionRenderCommit::PhysicalClear& rollback) {
            return handleShow(context, renderedSurfaceProof, show, rollback);
        },
        [context](const SuggestionRenderRejectionReason& reason, const SuggestionRenderCommit::PhysicalClear& clear) {
            return handleRejection(context, reason, clear);
        },
        [context](const SuggestionSurfaceState& currentSurfaceProof,
                  const SuggestionRenderCommit::PhysicalClear& clear) {
            return handlePlacementChange(context, currentSurfaceProof, clear);
        },
        // Every handler's commit goes through the committer, which refuses it while this holds.
        [weak = weak_from_this()] {
            const auto self = weak.lock();
            return self && self->physicalDisplayRefusal_ && self->physicalDisplayRefusal_();
        });

    const auto result = co_await renderer_->render(plan, surfaceProof, commit);

    if (result.wasCancelledBeforeCommit) {
        if (outcome->clearBeforeReplay) {
            co_return co_await clearAfterRejection(
                replacedPlan, plan, rejectedInteraction(plan, SuggestionRenderRejectionReason::inputReplayRequiredClear()),
                RejectionClearKind::inputReplay, outcome, onRenderResolved);
        }
        co_return notChangedOutcome();
    }
    co_return outcome->resolution;
}

Async<SuggestionDisplayApplyOutcome> SuggestionHandoffCoordinator::clearAfterRejection(
    std::optional<SuggestionDisplayPlan> planToClear, SuggestionDisplayPlan plan, SuggestionInteraction interaction,
    RejectionClearKind kind, std::shared_ptr<RenderOutcomeState> outcome, OnRenderResolved onRenderResolved) {
    auto reportRejection = [kind, interaction, outcome, onRenderResolved] {
        if (kind == RejectionClearKind::inputReplay) {
            outcome->resolution = SuggestionDisplayApplyOutcome::resolved(interaction);
        }
        (void)onRenderResolved(interaction);
    };
    const bool cleared = co_await clearRenderedSuggestion(std::move(planToClear), plan.surfaceID(),
                                                          physicalDisplayClaimProvider_(), std::move(reportRejection));
    co_return cleared ? SuggestionDisplayApplyOutcome::resolved(std::move(interaction)) : notChangedOutcome();
}

bool SuggestionHandoffCoordinator::handlerMustNotCommit(const RenderContext& context) const {
    return renderGeneration_ != context.generation || isRenderOperationSuperseded(context.operationID) ||
           shouldDeferReplacementRender_();
}

// What every commit handler of a render does: the coordinator must still be there and the
// render still wanted; the mutation runs inside the gate's committer; the committed mutation
// outcome becomes the render's result, anything else a cancellation.
template <class Mutation, class OnCommitted>
SuggestionRenderResult SuggestionHandoffCoordinator::commitFromHandler(
    const std::shared_ptr<RenderContext>& context, bool requiresCurrentRender,
    const std::optional<SuggestionAcceptanceCaptureContract>& nextAcceptanceCapture, bool notesReplayClear,
    Mutation&& mutation, OnCommitted&& onCommitted) {
    auto self = context->coordinator.lock();
    if (!self || self->handlerMustNotCommit(*context) || (requiresCurrentRender && !context->renderIsCurrent())) {
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    const auto run = [&] { return mutation(*self); };
    const SuggestionPhysicalDisplayCommitOutcome answer =
        self->physicalDisplayCommitter_(context->claim, nextAcceptanceCapture, run);
    if (notesReplayClear && answer.is<SuggestionPhysicalDisplayCommitOutcome::RequiresClearBeforeInputReplay>()) {
        context->outcome->clearBeforeReplay = true;
        return SuggestionRenderResult::cancelledBeforeCommit();
    }
    if (const auto* committed = answer.as<SuggestionPhysicalDisplayCommitOutcome::Committed>()) {
        return onCommitted(committed->mutationOutcome);
    }
    return SuggestionRenderResult::cancelledBeforeCommit();
}

// The rejection becomes the render's resolution, and the caller hears of it when `report`.
void SuggestionHandoffCoordinator::recordRejection(RenderContext& context, SuggestionRenderRejectionReason reason,
                                                   bool report) {
    context.outcome->rejectionReason = reason;
    auto interaction = rejectedInteraction(context.plan, std::move(reason));
    context.outcome->resolution = SuggestionDisplayApplyOutcome::resolved(interaction);
    if (report) {
        (void)context.onRenderResolved(interaction);
    }
}

SuggestionRenderResult SuggestionHandoffCoordinator::handleShow(const std::shared_ptr<RenderContext>& context,
                                                                const SuggestionSurfaceState& renderedSurfaceProof,
                                                                const std::function<bool()>& physicalShow,
                                                                const std::function<void()>& rollbackToEmpty) {
    const auto& plan = context->plan;
    const bool proofIsValid = isValidRenderedSurfaceProof(renderedSurfaceProof, plan, context->requestedSurfaceProof);
    const std::optional<SuggestionAcceptanceCaptureContract> capture =
        proofIsValid ? std::optional(plan.nextAcceptanceCapture()) : std::nullopt;

    const auto mutation = [&](SuggestionHandoffCoordinator& self) {
        auto rejectAfterRollback = [&](SuggestionRenderRejectionReason reason, bool report) {
            rollbackToEmpty();
            self.forgetVisibleDisplay();
            recordRejection(*context, std::move(reason), report);
            return SuggestionPhysicalDisplayMutationOutcome::empty;
        };
        if (!proofIsValid) {
            return rejectAfterRollback(SuggestionRenderRejectionReason::invalidRenderedSurfaceProof(), true);
        }
        if (!context->renderIsCurrent()) {
            return SuggestionPhysicalDisplayMutationOutcome::cancelled;
        }
        if (!physicalShow()) {
            return rejectAfterRollback(SuggestionRenderRejectionReason::overlayRejected(), true);
        }
        if (!context->renderIsCurrent()) {
            return rejectAfterRollback(
                SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::surroundingContextChanged),
                true);
        }
        self.visibleDisplayPlan_ = plan;
        self.visibleSurfaceProof_ = renderedSurfaceProof;
        auto interaction = SuggestionInteraction::displayRendered(plan.displayID(), plan.surfaceID(),
                                                                  plan.revisionId(), plan, renderedSurfaceProof);
        context->outcome->resolution = SuggestionDisplayApplyOutcome::resolved(interaction);
        if (context->onRenderResolved(interaction)) {
            return SuggestionPhysicalDisplayMutationOutcome::visible;
        }
        // The caller refused what it asked for; the resolution is replaced and not reported again.
        return rejectAfterRollback(SuggestionRenderRejectionReason::renderProofRejected(), false);
    };
    return commitFromHandler(context, true, capture, true, mutation,
                             [&](SuggestionPhysicalDisplayMutationOutcome committed) {
                                 switch (committed) {
                                     case SuggestionPhysicalDisplayMutationOutcome::visible:
                                         return SuggestionRenderResult::rendered(renderedSurfaceProof);
                                     case SuggestionPhysicalDisplayMutationOutcome::empty:
                                         return SuggestionRenderResult::rejected(
                                             context->outcome->rejectionReason.value_or(
                                                 SuggestionRenderRejectionReason::renderProofRejected()));
                                     case SuggestionPhysicalDisplayMutationOutcome::cancelled:
                                         break;
                                 }
                                 return SuggestionRenderResult::cancelledBeforeCommit();
                             });
}

SuggestionRenderResult SuggestionHandoffCoordinator::handleRejection(const std::shared_ptr<RenderContext>& context,
                                                                     const SuggestionRenderRejectionReason& reason,
                                                                     const std::function<void()>& physicalClear) {
    const auto mutation = [&](SuggestionHandoffCoordinator& self) {
        physicalClear();
        self.forgetVisibleDisplay();
        recordRejection(*context, reason, true);
        return SuggestionPhysicalDisplayMutationOutcome::empty;
    };
    return commitFromHandler(context, false, std::nullopt, false, mutation,
                             [&](SuggestionPhysicalDisplayMutationOutcome committed) {
                                 return committed == SuggestionPhysicalDisplayMutationOutcome::empty
                                            ? SuggestionRenderResult::rejected(reason)
                                            : SuggestionRenderResult::cancelledBeforeCommit();
                             });
}

SuggestionRenderResult SuggestionHandoffCoordinator::handlePlacementChange(
    const std::shared_ptr<RenderContext>& context, const SuggestionSurfaceState& currentSurfaceProof,
    const std::function<void()>& physicalClear) {
    const auto& plan = context->plan;
    const bool proofIsValid = isValidPlacementChangeSurfaceProof(currentSurfaceProof, plan);
    const auto mutation = [&](SuggestionHandoffCoordinator& self) {
        physicalClear();
        self.forgetVisibleDisplay();
        if (!proofIsValid) {
            recordRejection(*context, SuggestionRenderRejectionReason::invalidRenderedSurfaceProof(), true);
            return SuggestionPhysicalDisplayMutationOutcome::empty;
        }
        auto interaction = SuggestionInteraction::displayPlacementChanged(plan.displayID(), plan.surfaceID(),
                                                                          plan.revisionId(), currentSurfaceProof);
        context->outcome->resolution = SuggestionDisplayApplyOutcome::resolved(interaction);
        if (!context->onRenderResolved(interaction)) {
            recordRejection(*context, SuggestionRenderRejectionReason::renderProofRejected(), false);
        }
        return SuggestionPhysicalDisplayMutationOutcome::empty;
    };
    return commitFromHandler(context, false, std::nullopt, true, mutation,
                             [&](SuggestionPhysicalDisplayMutationOutcome committed) {
                                 if (committed != SuggestionPhysicalDisplayMutationOutcome::empty) {
                                     return SuggestionRenderResult::cancelledBeforeCommit();
                                 }
                                 if (const auto& reason = context->outcome->rejectionReason) {
                                     return SuggestionRenderResult::rejected(*reason);
                                 }
                                 return SuggestionRenderResult::placementChanged(currentSurfaceProof);
                             });
}

bool SuggestionHandoffCoordinator::isValidRenderedSurfaceProof(const SuggestionSurfaceState& renderedSurfaceProof,
                                                               const SuggestionDisplayPlan& plan,
                                                               const SuggestionSurfaceState& requestedSurfaceProof) {
    if (!sameSuggestionString(renderedSurfaceProof.surfaceID, plan.surfaceID()) ||
        !sameSuggestionString(renderedSurfaceProof.surfaceID, requestedSurfaceProof.surfaceID) ||
        !SuggestionTextBytes::equals(renderedSurfaceProof.draft, plan.expectedDraft()) ||
        renderedSurfaceProof.revisionId < plan.revisionId() || !renderedSurfaceProof.canInject) {
        return false;
    }
    const auto* rendered = renderedSurfaceProof.readyPlacement();
    const auto* requested = requestedSurfaceProof.readyPlacement();
    return rendered && requested &&
           SuggestionRenderPlacementCompatibility::isCompatible(*rendered, *requested, plan.requiredInlineWidth());
}

bool SuggestionHandoffCoordinator::isValidPlacementChangeSurfaceProof(const SuggestionSurfaceState& currentSurfaceProof,
                                                                      const SuggestionDisplayPlan& plan) {
    return sameSuggestionString(currentSurfaceProof.surfaceID, plan.surfaceID()) &&
           SuggestionTextBytes::equals(currentSurfaceProof.draft, plan.expectedDraft()) &&
           currentSurfaceProof.revisionId >= plan.revisionId() && currentSurfaceProof.canInject &&
           currentSurfaceProof.readyPlacement() != nullptr;
}

}  // namespace corvaline
