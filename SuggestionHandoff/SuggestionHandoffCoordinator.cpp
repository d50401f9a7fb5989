#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Generation.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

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

}  // namespace corvaline
