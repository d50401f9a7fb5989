#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Generation.h"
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

// Unit `count` of the plan (counting from 1), when there is one.
const std::string* acceptanceUnit(int64_t count, const SuggestionDisplayPlan& plan) {
    const auto& units = plan.acceptanceUnits();
    if (count < 1 || static_cast<uint64_t>(count) > units.size()) {
        return nullptr;
    }
    return &units[static_cast<size_t>(count - 1)];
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

// MARK: Construction and state

std::shared_ptr<SuggestionHandoffCoordinator> SuggestionHandoffCoordinator::make(
    std::shared_ptr<SuggestionSurfaceRendering> renderer, std::shared_ptr<SuggestionSurfaceInjecting> injector,
    ShouldDeferReplacementRender shouldDeferReplacementRender,
    PhysicalDisplayClaimProvider physicalDisplayClaimProvider, PhysicalDisplayCommitter physicalDisplayCommitter,
    PhysicalDisplayRefusal physicalDisplayRefusal) {
    return std::make_shared<SuggestionHandoffCoordinator>(
        ConstructionKey(), std::move(renderer), std::move(injector), std::move(shouldDeferReplacementRender),
        std::move(physicalDisplayClaimProvider), std::move(physicalDisplayCommitter), std::move(physicalDisplayRefusal));
}

SuggestionHandoffCoordinator::SuggestionHandoffCoordinator(
    ConstructionKey, std::shared_ptr<SuggestionSurfaceRendering> renderer,
    std::shared_ptr<SuggestionSurfaceInjecting> injector,
    ShouldDeferReplacementRender shouldDeferReplacementRender,
    PhysicalDisplayClaimProvider physicalDisplayClaimProvider, PhysicalDisplayCommitter physicalDisplayCommitter,
    PhysicalDisplayRefusal physicalDisplayRefusal)
    : renderer_(std::move(renderer)),
      injector_(std::move(injector)),
      shouldDeferReplacementRender_(std::move(shouldDeferReplacementRender)),
      physicalDisplayClaimProvider_(std::move(physicalDisplayClaimProvider)),
      physicalDisplayCommitter_(std::move(physicalDisplayCommitter)),
      physicalDisplayRefusal_(std::move(physicalDisplayRefusal)) {
    assert(renderer_ && injector_ && shouldDeferReplacementRender_ && physicalDisplayClaimProvider_ &&
           physicalDisplayCommitter_);
}

SuggestionHandoffCoordinator::ShouldDeferReplacementRender SuggestionHandoffCoordinator::ungatedDeferral() {
    return [] { return false; };
}

SuggestionHandoffCoordinator::PhysicalDisplayClaimProvider SuggestionHandoffCoordinator::ungatedClaimProvider() {
    return [] { return SuggestionPhysicalDisplayClaim::unrestricted(); };
}

SuggestionHandoffCoordinator::PhysicalDisplayCommitter SuggestionHandoffCoordinator::ungatedCommitter() {
    return [](const SuggestionPhysicalDisplayClaim&, const std::optional<SuggestionAcceptanceCaptureContract>&,
              const PhysicalDisplayMutation& mutation) {
        return SuggestionPhysicalDisplayCommitOutcome::committed(mutation());
    };
}

const std::optional<SuggestionDisplayPlan>& SuggestionHandoffCoordinator::currentDisplayPlan() const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return visibleDisplayPlan_;
}

const std::optional<SuggestionSurfaceState>& SuggestionHandoffCoordinator::currentSurfaceProof() const {
    CORVALINE_ASSERT_MAIN_THREAD();
    return visibleSurfaceProof_;
}

void SuggestionHandoffCoordinator::forgetVisibleDisplay() {
    visibleDisplayPlan_.reset();
    visibleSurfaceProof_.reset();
    pendingInjection_.reset();
}

// MARK: Waiting for a state change

Async<void> SuggestionHandoffCoordinator::waitForStateChange(std::function<bool()> condition,
                                                             CurrentnessInvalidation currentnessInvalidation) {
    uint64_t waiterID = nextStateWaiterID_;
    do {
        waiterID = nextGeneration(waiterID);
    } while (stateWaiters_.contains(waiterID));
    nextStateWaiterID_ = waiterID;

    // Nothing to wait for: go on without suspending or registering.
    if (!condition() || isCurrentTaskCancelled() ||
        (currentnessInvalidation && currentnessInvalidation->isInvalidated())) {
        co_return;
    }

    const std::weak_ptr<SuggestionHandoffCoordinator> weakSelf = weak_from_this();
    // Both wake-ups may come from another thread; they only post a resume to the main thread.
    auto wakeOnMainThread = [weakSelf, waiterID] {
        mainExecutor().post([weakSelf, waiterID] {
            if (auto coordinator = weakSelf.lock()) {
                coordinator->resumeStateWaiter(waiterID);
            }
        });
    };

    co_await withTaskCancellationHandler(
        [&]() -> Async<void> {
            co_await withContinuation<void>([&](Continuation<void> continuation) {
                stateWaiters_.emplace(waiterID, StateWaiter{continuation, currentnessInvalidation, std::nullopt});
                if (!currentnessInvalidation) {
                    return;
                }
                auto observation = currentnessInvalidation->observe(wakeOnMainThread);
                if (!observation) {
                    // Tripped since the check above.
                    resumeStateWaiter(waiterID);
                    return;
                }
                auto found = stateWaiters_.find(waiterID);
                if (found != stateWaiters_.end()) {
                    found->second.currentnessObservation = observation;
                } else {
                    currentnessInvalidation->removeObservation(*observation);
                }
            });
        },
        wakeOnMainThread);
}

void SuggestionHandoffCoordinator::forget(const StateWaiter& waiter) {
    if (waiter.currentnessInvalidation && waiter.currentnessObservation) {
        waiter.currentnessInvalidation->removeObservation(*waiter.currentnessObservation);
    }
}

void SuggestionHandoffCoordinator::resumeStateWaiters() {
    auto waiters = std::exchange(stateWaiters_, {});
    for (const auto& [waiterID, waiter] : waiters) {
        forget(waiter);
        waiter.continuation.resume();
    }
}

void SuggestionHandoffCoordinator::resumeStateWaiter(uint64_t waiterID) {
    auto found = stateWaiters_.find(waiterID);
    if (found == stateWaiters_.end()) {
        return;
    }
    StateWaiter waiter = std::move(found->second);
    stateWaiters_.erase(found);
    forget(waiter);
    waiter.continuation.resume();
}

// MARK: Renderer-operation queue

uint64_t SuggestionHandoffCoordinator::reserveRendererOperation(std::optional<std::string> renderSurfaceID) {
    nextRendererOperationID_ = nextGeneration(nextRendererOperationID_);
    rendererOperations_.push_back(
        RendererOperation{.id = nextRendererOperationID_, .renderSurfaceID = std::move(renderSurfaceID)});
    return nextRendererOperationID_;
}

SuggestionHandoffCoordinator::RendererOperation* SuggestionHandoffCoordinator::rendererOperation(uint64_t operationID) {
    const auto found = std::find_if(rendererOperations_.begin(), rendererOperations_.end(),
                                    [&](const RendererOperation& operation) { return operation.id == operationID; });
    return found == rendererOperations_.end() ? nullptr : &*found;
}

void SuggestionHandoffCoordinator::supersedeEarlierRenderOperations(uint64_t before,
                                                                    const std::optional<std::string>& surfaceID) {
    // Earlier means ahead in the queue, which stays right when identifiers wrap.
    bool supersededAny = false;
    for (auto& operation : rendererOperations_) {
        if (operation.id == before) {
            break;
        }
        if (!operation.renderSurfaceID || operation.superseded ||
            (surfaceID && !sameSuggestionString(*operation.renderSurfaceID, *surfaceID))) {
            continue;
        }
        operation.superseded = true;
        supersededAny = true;
    }
    if (supersededAny) {
        resumeStateWaiters();
    }
}

bool SuggestionHandoffCoordinator::isRenderOperationSuperseded(uint64_t operationID) const {
    const auto found = std::find_if(rendererOperations_.begin(), rendererOperations_.end(),
                                    [&](const RendererOperation& operation) { return operation.id == operationID; });
    return found != rendererOperations_.end() && found->superseded;
}

void SuggestionHandoffCoordinator::removeRendererOperation(uint64_t operationID) {
    std::erase_if(rendererOperations_, [&](const RendererOperation& operation) { return operation.id == operationID; });
    resumeStateWaiters();
}

void SuggestionHandoffCoordinator::cancelRendererOperation(uint64_t operationID) { removeRendererOperation(operationID); }

void SuggestionHandoffCoordinator::finishRendererOperation(uint64_t operationID) {
    // Only the queue's head acts, so the operation that finishes is the head.
    assert(inFlightRenderCount_ > 0);
    assert(!rendererOperations_.empty() && rendererOperations_.front().id == operationID);
    --inFlightRenderCount_;
    removeRendererOperation(operationID);
}

bool SuggestionHandoffCoordinator::isAdmitted(uint64_t operationID) const {
    return !rendererOperations_.empty() && rendererOperations_.front().id == operationID && !acceptanceReservation_ &&
           !pendingInjection_ && !injectionInFlight_;
}

// MARK: Display application

Async<SuggestionDisplayApplyOutcome> SuggestionHandoffCoordinator::apply(SuggestionDisplayCommand command,
                                                                         SuggestionSurfaceState surfaceProof,
                                                                         RenderIsCurrent renderIsCurrent,
                                                                         OnRenderResolved onRenderResolved) {
    return keepingAlive(shared_from_this(), &SuggestionHandoffCoordinator::applyOperation, std::move(command),
                        std::move(surfaceProof), std::move(renderIsCurrent), std::move(onRenderResolved));
}

Async<SuggestionDisplayApplyOutcome> SuggestionHandoffCoordinator::applyOperation(SuggestionDisplayCommand command,
                                                                                  SuggestionSurfaceState surfaceProof,
                                                                                  RenderIsCurrent renderIsCurrent,
                                                                                  OnRenderResolved onRenderResolved) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (const auto* show = command.as<SuggestionDisplayCommand::Show>()) {
        co_return co_await render(show->plan, std::move(surfaceProof), std::move(renderIsCurrent),
                                  std::move(onRenderResolved));
    }
    if (command.is<SuggestionDisplayCommand::Clear>()) {
        std::string surfaceID = visibleDisplayPlan_ ? visibleDisplayPlan_->surfaceID() : surfaceProof.surfaceID;
        // The caller learns nothing of the clear: it is settled elsewhere.
        (void)co_await clearOperation(std::move(surfaceID));
    }
    co_return SuggestionDisplayApplyOutcome::unchanged();
}

SuggestionRenderPreflight SuggestionHandoffCoordinator::renderPreflight(const SuggestionDisplayPlan& plan,
                                                                        const SuggestionSurfaceState& surfaceProof) {
    if (!sameSuggestionString(plan.surfaceID(), surfaceProof.surfaceID)) {
        return SuggestionRenderPreflight::rejected(SuggestionRenderRejectionReason::surfaceIDMismatch());
    }
    if (plan.revisionId() != surfaceProof.revisionId) {
        return SuggestionRenderPreflight::rejected(SuggestionRenderRejectionReason::revisionMismatch());
    }
    if (!SuggestionTextBytes::equals(plan.expectedDraft(), surfaceProof.draft)) {
        return SuggestionRenderPreflight::rejected(SuggestionRenderRejectionReason::expectedDraftMismatch());
    }
    if (!surfaceProof.readyPlacement()) {
        return SuggestionRenderPreflight::rejected(SuggestionRenderRejectionReason::missingPlacement());
    }
    if (!surfaceProof.canInject) {
        return SuggestionRenderPreflight::rejected(SuggestionRenderRejectionReason::cannotInject());
    }
    return SuggestionRenderPreflight::ready();
}

// MARK: Rendering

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

// MARK: Clearing

Async<SuggestionClearOutcome> SuggestionHandoffCoordinator::clearOutcome(std::optional<std::string> surfaceID) {
    return keepingAlive(shared_from_this(), &SuggestionHandoffCoordinator::clearOperation, std::move(surfaceID));
}

Async<bool> SuggestionHandoffCoordinator::clear(std::optional<std::string> surfaceID) {
    return keepingAlive(shared_from_this(), &SuggestionHandoffCoordinator::clearBooleanOperation, std::move(surfaceID));
}

Async<bool> SuggestionHandoffCoordinator::clearBooleanOperation(std::optional<std::string> surfaceID) {
    co_return didClear(co_await clearOperation(std::move(surfaceID)));
}

Async<SuggestionClearOutcome> SuggestionHandoffCoordinator::clearOperation(std::optional<std::string> surfaceID) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const Self self = shared_from_this();
    const uint64_t operationID = reserveRendererOperation(std::nullopt);
    supersedeEarlierRenderOperations(operationID, surfaceID);
    std::optional<SuggestionDisplayPlan> rememberedPlan = visibleDisplayPlan_;
    // A clear of a surface that is not shown leaves the generation alone, so an
    // injection prepared for the visible plan survives it.
    if (!surfaceID || (rememberedPlan && sameSuggestionString(rememberedPlan->surfaceID(), *surfaceID))) {
        ++renderGeneration_;
        resumeStateWaiters();
    }
    std::optional<std::string> registeredSurfaceID = surfaceID;
    if (!registeredSurfaceID && rememberedPlan) {
        registeredSurfaceID = rememberedPlan->surfaceID();
    }
    ClearRegistration registration{
        .rendererOperationID = operationID,
        .surfaceID = std::move(registeredSurfaceID),
        .displayPlanToClear = std::move(rememberedPlan),
    };
    // Its own task: the caller's cancellation must not reach a clear that is
    // already queued, and awaiting the task's value does not end on it either.
    auto task = Task<SuggestionClearOutcome>::start(
        [self, registration]() -> Async<SuggestionClearOutcome> { co_return co_await self->performClear(registration); });
    const auto outcome = co_await task.value();
    co_return outcome;
}

Async<SuggestionClearOutcome> SuggestionHandoffCoordinator::performClear(ClearRegistration registration) {
    const uint64_t operationID = registration.rendererOperationID;
    while (!isAdmitted(operationID)) {
        if (isCurrentTaskCancelled()) {
            cancelRendererOperation(operationID);
            co_return SuggestionClearOutcome::notCommitted;
        }
        co_await waitForStateChange([&] { return !isAdmitted(operationID); }, nullptr);
    }
    if (shouldDeferReplacementRender_()) {
        cancelRendererOperation(operationID);
        co_return SuggestionClearOutcome::deferredForPhysicalInput;
    }
    ++inFlightRenderCount_;
    const auto outcome = co_await actClear(std::move(registration));
    finishRendererOperation(operationID);
    co_return outcome;
}

Async<SuggestionClearOutcome> SuggestionHandoffCoordinator::actClear(ClearRegistration registration) {
    if (isCurrentTaskCancelled()) {
        co_return SuggestionClearOutcome::notCommitted;
    }
    // Nothing of that surface is shown; the other surface's display stays.
    if (registration.surfaceID && visibleDisplayPlan_ &&
        !sameSuggestionString(visibleDisplayPlan_->surfaceID(), *registration.surfaceID)) {
        co_return SuggestionClearOutcome::cleared;
    }
    auto planToClear = visibleDisplayPlan_ ? visibleDisplayPlan_ : registration.displayPlanToClear;
    const bool cleared = co_await clearRenderedSuggestion(std::move(planToClear), registration.surfaceID,
                                                          physicalDisplayClaimProvider_(), [] {});
    if (cleared) {
        co_return SuggestionClearOutcome::cleared;
    }
    co_return shouldDeferReplacementRender_() ? SuggestionClearOutcome::deferredForPhysicalInput
                                              : SuggestionClearOutcome::notCommitted;
}

Async<bool> SuggestionHandoffCoordinator::clearRenderedSuggestion(std::optional<SuggestionDisplayPlan> plan,
                                                                  std::optional<std::string> surfaceID,
                                                                  SuggestionPhysicalDisplayClaim claim,
                                                                  std::function<void()> afterPhysicalClear) {
    auto commit = std::make_shared<SuggestionClearCommit>(
        [weakSelf = weak_from_this(), claim, afterPhysicalClear](const SuggestionClearCommit::PhysicalClear& physicalClear) {
            auto self = weakSelf.lock();
            if (!self) {
                return false;
            }
            const auto mutation = [&] {
                physicalClear();
                self->forgetVisibleDisplay();
                self->acceptanceReservation_.reset();
                self->resumeStateWaiters();
                afterPhysicalClear();
                return SuggestionPhysicalDisplayMutationOutcome::empty;
            };
            return self->physicalDisplayCommitter_(claim, std::nullopt, mutation) ==
                   SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::empty);
        });
    if (plan) {
        co_return co_await renderer_->clear(std::move(*plan), commit);
    }
    co_return co_await renderer_->clearSuggestion(std::move(surfaceID), commit);
}

// MARK: Acceptance

bool SuggestionHandoffCoordinator::visibleDisplayMatches(const SuggestionAcceptanceToken& token) const {
    if (!visibleDisplayPlan_) {
        return false;
    }
    const auto& plan = *visibleDisplayPlan_;
    const auto* unit = acceptanceUnit(token.nextAcceptedUnitCount(), plan);
    return plan.displayID() == token.displayID() && sameSuggestionString(plan.surfaceID(), token.surfaceID()) &&
           plan.revisionId() == token.revisionId() && unit && SuggestionTextBytes::equals(*unit, token.textToInject());
}

std::optional<std::string> SuggestionHandoffCoordinator::acceptedText(int64_t count, const SuggestionDisplayPlan& plan) {
    if (!acceptanceUnit(count, plan)) {
        return std::nullopt;
    }
    std::string text;
    for (int64_t index = 0; index < count; ++index) {
        text += plan.acceptanceUnits()[static_cast<size_t>(index)];
    }
    return text;
}

bool SuggestionHandoffCoordinator::authorizes(const SuggestionAuthorizedInjection& injection) const {
    if (!visibleDisplayPlan_) {
        return false;
    }
    const auto& plan = *visibleDisplayPlan_;
    if (plan.displayID() != injection.displayID() || !sameSuggestionString(plan.surfaceID(), injection.surfaceID()) ||
        plan.revisionId() != injection.revisionId()) {
        return false;
    }
    const auto accepted = acceptedText(injection.acceptedUnitCount(), plan);
    const auto* unit = acceptanceUnit(injection.acceptedUnitCount(), plan);
    return accepted && SuggestionTextBytes::equals(*accepted, injection.acceptedText()) && unit &&
           SuggestionTextBytes::equals(*unit, injection.textToInject());
}

Async<std::optional<SuggestionAcceptanceReservation>> SuggestionHandoffCoordinator::reserveAcceptance(
    SuggestionAcceptanceToken expectedToken, CurrentnessInvalidation currentnessInvalidation,
    ShouldContinue shouldContinue) {
    return keepingAlive(shared_from_this(), &SuggestionHandoffCoordinator::reserveAcceptanceOperation,
                        std::move(expectedToken), std::move(currentnessInvalidation), std::move(shouldContinue));
}

Async<std::optional<SuggestionAcceptanceReservation>> SuggestionHandoffCoordinator::reserveAcceptanceOperation(
    SuggestionAcceptanceToken expectedToken, CurrentnessInvalidation currentnessInvalidation,
    ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto isInvalidated = [&] { return currentnessInvalidation && currentnessInvalidation->isInvalidated(); };
    if (acceptanceReservation_ || pendingInjection_ || injectionInFlight_ || !visibleDisplayMatches(expectedToken) ||
        isInvalidated() || !shouldContinue()) {
        co_return std::nullopt;
    }

    const auto rememberedPlan = visibleDisplayPlan_;
    const auto rememberedProof = visibleSurfaceProof_;
    nextAcceptanceReservationID_ = nextGeneration(nextAcceptanceReservationID_);
    const SuggestionAcceptanceReservation reservation{.id = nextAcceptanceReservationID_};
    acceptanceReservation_ = reservation;

    for (;;) {
        if (inFlightRenderCount_ < 1) {
            if (acceptanceReservation_ == reservation && !isCurrentTaskCancelled() && !isInvalidated() &&
                visibleDisplayPlan_ == rememberedPlan && visibleSurfaceProof_ == rememberedProof &&
                visibleDisplayMatches(expectedToken) && shouldContinue()) {
                co_return reservation;
            }
            cancelAcceptanceReservation(reservation);
            co_return std::nullopt;
        }
        if (isCurrentTaskCancelled() || isInvalidated() || !shouldContinue()) {
            cancelAcceptanceReservation(reservation);
            co_return std::nullopt;
        }
        co_await waitForStateChange(
            [&] { return acceptanceReservation_ == reservation && inFlightRenderCount_ >= 1 && shouldContinue(); },
            currentnessInvalidation);
        // A committed clear or a cancellation already ended it: nothing to withdraw.
        if (acceptanceReservation_ != reservation) {
            co_return std::nullopt;
        }
    }
}

void SuggestionHandoffCoordinator::cancelAcceptanceReservation(SuggestionAcceptanceReservation reservation) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (acceptanceReservation_ != reservation) {
        return;
    }
    if (pendingInjection_ && pendingInjection_->reservation == reservation) {
        pendingInjection_.reset();
    }
    acceptanceReservation_.reset();
    resumeStateWaiters();
}

bool SuggestionHandoffCoordinator::prepareInjection(const SuggestionAuthorizedInjection& injection,
                                                    const SuggestionSurfaceState& currentSurface,
                                                    const SuggestionSurfaceState& renderedSurface,
                                                    SuggestionAcceptanceReservation reservation) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (acceptanceReservation_ != reservation || pendingInjection_ || !authorizes(injection) ||
        inFlightRenderCount_ != 0 || injectionInFlight_) {
        return false;
    }
    if (!sameSuggestionString(currentSurface.surfaceID, injection.surfaceID()) ||
        currentSurface.revisionId < injection.revisionId() || currentSurface.revisionId < renderedSurface.revisionId) {
        return false;
    }
    if (!visibleDisplayPlan_ || !SuggestionTextBytes::equals(currentSurface.draft, visibleDisplayPlan_->expectedDraft()) ||
        !currentSurface.canInject || !currentSurface.readyPlacement()) {
        return false;
    }
    if (!sameSuggestionString(renderedSurface.surfaceID, injection.surfaceID()) || visibleSurfaceProof_ != renderedSurface) {
        return false;
    }
    // Moving the generation withdraws the renders still queued and makes any
    // later render or targeted clear end this injection's currentness.
    ++renderGeneration_;
    pendingInjection_ = PendingAuthorizedInjection{
        .injection = injection,
        .currentSurface = currentSurface,
        .renderedSurface = renderedSurface,
        .generation = renderGeneration_,
        .reservation = reservation,
    };
    resumeStateWaiters();
    return true;
}

Async<SuggestionInjectionResult> SuggestionHandoffCoordinator::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState currentSurface,
    SuggestionSurfaceState renderedSurface, SuggestionAcceptanceReservation reservation,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    OnInjectionResolved onInjectionResolved, ShouldContinue shouldContinue) {
    return keepingAlive(shared_from_this(), &SuggestionHandoffCoordinator::injectOperation, std::move(injection),
                        std::move(currentSurface), std::move(renderedSurface), reservation, std::move(postAuthorization),
                        std::move(onInjectionResolved), std::move(shouldContinue));
}

Async<SuggestionInjectionResult> SuggestionHandoffCoordinator::injectOperation(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState currentSurface,
    SuggestionSurfaceState renderedSurface, SuggestionAcceptanceReservation reservation,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    OnInjectionResolved onInjectionResolved, ShouldContinue shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const bool matchesPending = pendingInjection_ && pendingInjection_->injection == injection &&
                                pendingInjection_->currentSurface == currentSurface &&
                                pendingInjection_->renderedSurface == renderedSurface &&
                                pendingInjection_->reservation == reservation && acceptanceReservation_ == reservation;
    if (!matchesPending) {
        auto result = SuggestionInjectionResult::notAttempted("pendingInjectionMismatch");
        onInjectionResolved(result);
        co_return result;
    }
    const PendingAuthorizedInjection pending = *std::exchange(pendingInjection_, std::nullopt);

    // Consulted before typing and by the injector at every step. The caller's
    // test is not asked once the generation moved.
    std::function<bool()> isCurrent = [weakSelf = weak_from_this(), generation = pending.generation, shouldContinue] {
        auto coordinator = weakSelf.lock();
        return coordinator && coordinator->renderGeneration_ == generation && shouldContinue();
    };
    if (!isCurrent()) {
        cancelAcceptanceReservation(reservation);
        auto result = SuggestionInjectionResult::notAttempted("cancelledBeforeInjection");
        onInjectionResolved(result);
        co_return result;
    }

    injectionInFlight_ = true;
    auto result = co_await injector_->inject(pending.injection, pending.currentSurface, pending.renderedSurface,
                                             std::move(postAuthorization), isCurrent);
    onInjectionResolved(result);
    injectionInFlight_ = false;
    if (acceptanceReservation_ == reservation) {
        acceptanceReservation_.reset();
    }
    resumeStateWaiters();
    co_return result;
}

}  // namespace corvaline
