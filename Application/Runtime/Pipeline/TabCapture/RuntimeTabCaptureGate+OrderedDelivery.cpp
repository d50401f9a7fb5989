// The ordered input queue: the capacity rule, the drain that turns the front of held input into
// one unit of delivery work, delivery on the gate's serial queue, restoring failed work and the
// retry back-off.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"
#include "Platform/Core/Concurrency/Clock.h"

#include <algorithm>

namespace corvaline {

namespace tabcapture {

namespace {

using AcceptanceWait = AcceptanceResolutionWait::State;
using HeldInput = BufferedTabs::HeldInput;

// The drain's steps, by what is at the front of held input.
enum class DrainStep : uint8_t { moveOn,
                                 stop };

// A queued Tab at the front while the visible capture awaits the accepted draft's proof waits
// for it as a repeat bound to that capture.
bool deferQueuedAutocompleteTabUntilAcceptedDraftProof(GateState& state, const OrderedKeyboardIntent& intent,
                                                       const KeystrokeEvent& event,
                                                       const SuggestionAcceptanceCaptureContract& acceptanceCapture) {
    if (acceptanceCapture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof ||
        event.isAutorepeat || state.buffered.isPending() || !state.gestures.isConsumed(intent.gestureID)) {
        return false;
    }
    state.gestures.markPendingAfterSemanticEmission(intent.gestureID);
    RuntimeBufferedPlainTabRepeat repeat(event, intent.gestureID, state.epoch.current());
    repeat.target = RuntimeBufferedPlainTabTarget::exact(acceptanceCapture);
    state.buffered.append(std::move(repeat));
    state.visible.hide();
    state.buffered.swallowPlainTabs(HeldInput::drained);
    state.wait.await();
    return true;
}

void drainPointerAtFront(GateState& state) {
    auto replay = RuntimeOrderedInputDelivery::replayPointer(state.gestures.takeFrontPointer());
    const bool drawn = state.visible.isSuggestionDrawn();
    state.advanceAcceptanceEpoch();
    state.visible.dropCaptures();
    state.wait.set(drawn ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
    state.buffered.swallowBehindHeldInput();
    auto fallback = replay;
    state.delivery.queue(state.registration.work(std::move(replay), std::move(fallback), std::nullopt,
                                                 DeliveryRegistration::Authorization::replay));
}

DrainStep drainQueuedAutocompleteTab(GateState& state, const OrderedKeyboardIntent& intent) {
    if (!intent.delivery.semanticKeyDownToEmit) {
        state.gestures.replayFrontForHost(false);
        return DrainStep::moveOn;
    }
    const KeystrokeEvent& keyDown = *intent.delivery.semanticKeyDownToEmit;
    if (state.visible.offersAcceptanceAwaitingProof()) {
        const auto capture = *state.visible.capture();
        if (!deferQueuedAutocompleteTabUntilAcceptedDraftProof(state, intent, keyDown, capture)) {
            state.registration.requestRuntimeReset(RuntimeOrderedInputResetReason::replayUnavailable);
        }
        return DrainStep::stop;
    }
    if (state.visible.capture()) {
        const auto capture = *state.visible.capture();
        state.gestures.markPendingAfterSemanticEmission(intent.gestureID);
        state.visible.hide();
        state.captureOnlyTab(intent.gestureID, keyDown, capture.token);
        state.buffered.swallowBehindHeldInput();
        state.delivery.queue(state.registration.work(RuntimeOrderedInputDelivery::emitCapturedTab(keyDown), std::nullopt,
                                                     std::nullopt, DeliveryRegistration::Authorization::none));
        return DrainStep::stop;
    }
    if (state.wait.isAwaited() || state.captured.hasAcceptance() || state.buffered.hasClaimed()) return DrainStep::stop;
    state.gestures.replayFrontForHost(std::nullopt);
    return DrainStep::moveOn;
}

void drainHostReplayRun(GateState& state) {
    const auto run = state.gestures.hostReplayRun();
    if (run.invalidatesDrawnSuggestion && state.visible.isSuggestionDrawn()) {
        // The drawn suggestion must go before the run may be replayed.
        state.terminalizeKeyboardInputForBoundary();
        state.captured.forgetPosted();
        state.buffered.forgetPosted();
        state.advanceAcceptanceEpoch();
        state.visible.dropCaptures();
        state.buffered.swallowBehindHeldInput();
        state.wait.set(AcceptanceWait::awaitedHoldingRevokedTabs);
        if (const auto& publisher = state.visible.drawingPublisher()) {
            state.registration.requestPhysicalSuggestionClear(*publisher);
        } else {
            state.registration.requestRuntimeReset(RuntimeOrderedInputResetReason::physicalSuggestionOwnerUnavailable);
        }
        return;
    }

    auto taken = state.gestures.takeFront(run.length);
    const bool carriesKeyDown = std::any_of(taken.deliveries.begin(), taken.deliveries.end(), [](const auto& delivery) {
        return delivery.semanticKeyDownToEmit.has_value();
    });
    if (run.invalidatesDrawnSuggestion) {
        state.advanceAcceptanceEpoch();
        state.visible.dropCaptures();
        if (carriesKeyDown) {
            state.wait.await();
        } else {
            state.wait.stopAwaiting();
        }
        state.buffered.swallowBehindHeldInput();
    }
    state.mutations.restartInFlight(taken.deliveries);
    auto replay = RuntimeOrderedInputDelivery::replayKeyboard(std::move(taken.deliveries));
    auto fallback = replay.withoutSemanticKeyDowns();
    state.delivery.queue(state.registration.work(std::move(replay), std::move(fallback), std::move(taken.invalidationFlags),
                                                 DeliveryRegistration::Authorization::replay));
}

// A list that failed while the gate hands held input back: what it could not replay joins the
// front of the hand-back, as plain replay.
void handBackUndelivered(GateState& state, const std::vector<OrderedDeliveryWork>& work, size_t failedIndex,
                         const RuntimeOrderedInputDelivery& attempted) {
    std::vector<RuntimeOrderedInputDelivery> undelivered{attempted};
    state.mutations.forgetInvalidatedIdentitiesOf(work[failedIndex].delivery);
    for (size_t later = failedIndex + 1; later < work.size(); ++later) {
        const auto& next = work[later];
        state.mutations.forgetInvalidatedIdentitiesOf(next.delivery);
        undelivered.push_back(state.registration.currentDelivery(next));
    }
    state.handBack.putBackUndelivered(undelivered, Clock::uptimeNanoseconds());
}

// The failed item and the items after it, remade under the current semantic generation; an
// item made under an earlier one keeps only its terminal fallback.
std::vector<OrderedDeliveryWork> failedWork(GateState& state, const std::vector<OrderedDeliveryWork>& work,
                                            size_t failedIndex, const RuntimeOrderedInputDelivery& attempted) {
    std::vector<OrderedDeliveryWork> failed;
    auto remake = [&](const OrderedDeliveryWork& item, RuntimeOrderedInputDelivery delivery) {
        auto fallback = delivery.withoutSemanticKeyDowns();
        failed.push_back(OrderedDeliveryWork{.delivery = std::move(delivery),
                                             .authorizationProvider = item.authorizationProvider,
                                             .handler = item.handler,
                                             .semanticGeneration = state.registration.semanticGeneration(),
                                             .terminalFallback = std::move(fallback),
                                             .keyboardInvalidationFlags = item.keyboardInvalidationFlags});
    };
    remake(work[failedIndex], attempted);
    for (size_t later = failedIndex + 1; later < work.size(); ++later) {
        const auto& next = work[later];
        std::optional<RuntimeOrderedInputDelivery> replacement;
        if (!state.registration.isCurrent(next)) {
            state.mutations.forgetInvalidatedIdentitiesOf(next.delivery);
            replacement = next.terminalFallback;
        } else {
            replacement = next.delivery;
        }
        if (replacement) remake(next, std::move(*replacement));
    }
    return failed;
}

// Failed work is held again, ahead of what was held meanwhile; answers how much is held.
size_t restoreFailedDeliveryWork(GateState& state, std::vector<OrderedDeliveryWork> failed) {
    std::vector<OrderedInputIntent> restored;
    for (auto& item : failed) {
        if (auto keyboard = item.delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
            for (size_t index = 0; index < keyboard->deliveries.size(); ++index) {
                const auto& entry = keyboard->deliveries[index];
                bool invalidates = true;
                if (item.keyboardInvalidationFlags && index < item.keyboardInvalidationFlags->size()) {
                    invalidates = (*item.keyboardInvalidationFlags)[index];
                } else if (entry.semanticKeyDownToEmit) {
                    invalidates = invalidatesDrawnSuggestion(*entry.semanticKeyDownToEmit);
                }
                if (entry.semanticKeyDownToEmit) {
                    state.mutations.withdrawInFlight(OrderedMutationIdentity::of(*entry.semanticKeyDownToEmit));
                }
                restored.push_back(OrderedInputIntent{OrderedKeyboardIntent{.gestureID = entry.replay.gestureID,
                                                                            .delivery = entry,
                                                                            .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                                                                            .invalidatesPhysicalSuggestion = invalidates}});
            }
        } else if (auto pointer = item.delivery.as<RuntimeOrderedInputDelivery::ReplayPointer>()) {
            restored.push_back(OrderedInputIntent{pointer->replay});
        } else if (auto tab = item.delivery.as<RuntimeOrderedInputDelivery::EmitCapturedTab>()) {
            // A captured Tab that could not be emitted is given up, never replayed to the app.
            state.mutations.forgetAwaitingProcessing(OrderedMutationIdentity::of(tab->keyDown));
            if (auto gestureID = state.captured.giveUp(tab->keyDown)) state.gestures.resolveAsAccepted(*gestureID);
        }
    }
    state.gestures.restoreAhead(std::move(restored));
    return state.gestures.heldCount();
}

}  // namespace

void GateState::enforceOrderedInputCapacity() {
    if (gestures.heldCount() <= RuntimeTabCaptureGate::orderedInputCapacity || delivery.isRecoveryBlocked() ||
        registration.isResolvingBarrier()) {
        return;
    }
    auto revokeEveryCapture = [this](bool holdTabs) {
        terminalizeKeyboardInputForBoundary();
        advanceAcceptanceEpoch();
        visible.dropCaptures();
        captured.clear();
        buffered.dropRepeats();
        wait.set(holdTabs ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
        buffered.swallowPlainTabsIf(holdTabs, holdTabs ? HeldInput::ahead : HeldInput::drained);
        registration.requestRuntimeReset(RuntimeOrderedInputResetReason::capacityExceeded);
    };
    if (visible.isSuggestionDrawn()) {
        revokeEveryCapture(true);
        return;
    }
    if (hasUnpostedAcceptancePhysicalBarrier() || inFlight.awaitsPasteboardLease() || inFlight.isPosting() ||
        delivery.isInFlight()) {
        return;
    }
    revokeEveryCapture(false);
}

void GateState::drainOrderedInputIfReady() {
    if (hasUnpostedAcceptancePhysicalBarrier() || mutations.hasInFlight() || inFlight.awaitsPasteboardLease() ||
        inFlight.isPosting() || wait.holdsRevokedPlainTabs() || delivery.isInFlight() || delivery.isRecoveryBlocked() ||
        registration.isResolvingBarrier() || !registration.hasDeliveryHandler()) {
        return;
    }

    while (gestures.hasHeldInput()) {
        const auto& front = gestures.front();
        if (front.pointer()) {
            drainPointerAtFront(*this);
            break;
        }
        const OrderedKeyboardIntent intent = *front.keyboard();
        if (intent.purpose == OrderedKeyboardIntentPurpose::pendingAutocomplete) break;
        if (intent.purpose == OrderedKeyboardIntentPurpose::queuedAutocompleteTab) {
            if (drainQueuedAutocompleteTab(*this, intent) == DrainStep::stop) break;
            continue;
        }
        drainHostReplayRun(*this);
        break;
    }

    if (!gestures.hasHeldInput()) {
        buffered.noteHeldInput(HeldInput::drained);
        if (visible.capture() || !wait.isAwaited()) buffered.stopSwallowing();
    }
}

PendingDelivery GateState::takePendingDelivery() {
    PendingDelivery pending;
    // Taken before the ordered queue's work, which is newer; a delivery list of the ordered queue
    // still on its way is older than the hand-back.
    pending.handBack = handBack.takeForDelivery(!delivery.isInFlight() && registration.hasDeliveryHandler());
    if (delivery.isInFlight() || registration.hasResolutionUnderWay()) return pending;
    if (!registration.hasPendingRequest()) {
        pending.work = delivery.takeForDelivery();
    } else if (auto dispatch = registration.dispatchPendingRequest()) {
        failOpen.noteResetDispatched(dispatch->resolution.identifier);
        pending.resolution = std::move(dispatch->resolution);
        pending.barrierHandler = std::move(dispatch->handler);
    }
    return pending;
}

}  // namespace tabcapture

void RuntimeTabCaptureGate::submitToDeliveryQueue(std::function<void(RuntimeTabCaptureGate&)> block,
                                                  std::optional<std::chrono::nanoseconds> delay) {
    auto job = [weak = weak_from_this(), block = std::move(block)] {
        if (auto gate = weak.lock()) block(*gate);
    };
    if (delay) {
        orderedDeliveryQueue_->asyncAfter(*delay, std::move(job));
    } else {
        orderedDeliveryQueue_->async(std::move(job));
    }
}

void RuntimeTabCaptureGate::submitPendingDelivery(tabcapture::PendingDelivery pending) {
    if (!pending.handBack.empty()) {
        submitToDeliveryQueue([handBack = std::move(pending.handBack)](RuntimeTabCaptureGate& gate) mutable {
            gate.performHeldInputHandBack(std::move(handBack));
        });
    }
    if (!pending.work.empty()) {
        submitToDeliveryQueue([work = std::move(pending.work)](RuntimeTabCaptureGate& gate) mutable {
            gate.performOrderedDelivery(std::move(work));
        });
    }
    if (pending.resolution) {
        submitToDeliveryQueue(
            [handler = std::move(pending.barrierHandler), resolution = *pending.resolution](RuntimeTabCaptureGate&) {
                (*handler)(resolution);
            });
    }
}

void RuntimeTabCaptureGate::performOrderedDelivery(std::vector<tabcapture::OrderedDeliveryWork> work) {
    for (size_t index = 0; index < work.size(); ++index) {
        auto& item = work[index];
        std::shared_ptr<EventPostReplayAuthorization> authorization;
        if (item.authorizationProvider && *item.authorizationProvider) authorization = (*item.authorizationProvider)();

        tabcapture::GateLock lock(*this);
        const RuntimeOrderedInputDelivery* toDeliver = &item.delivery;
        if (!state_.registration.isCurrent(item)) {
            state_.mutations.forgetInvalidatedIdentitiesOf(item.delivery);
            if (!item.terminalFallback) continue;
            toDeliver = &*item.terminalFallback;
        }
        bool delivered = false;
        if (item.handler && *item.handler) {
            tabcapture::CallOutScope callOut(this);
            delivered = (*item.handler)(*toDeliver, authorization);
        }
        if (delivered) {
            state_.stallWatch.noteProgress();
            continue;
        }

        state_.delivery.noteListStopped();
        if (state_.failOpen.isFailedOpen() || state_.handBack.isPending()) {
            tabcapture::handBackUndelivered(state_, work, index, *toDeliver);
            lock.deliverPendingOnRelease();
            return;
        }
        const size_t held =
            tabcapture::restoreFailedDeliveryWork(state_, tabcapture::failedWork(state_, work, index, *toDeliver));
        // Held input waits for the recovery: the first failure asks for a runtime reset, later
        // ones retry with the back-off.
        if (held == 0 || state_.delivery.noteFailureAndBlock() == 1) {
            state_.registration.requestRuntimeReset(RuntimeOrderedInputResetReason::deliveryFailed);
        } else {
            scheduleOrderedDeliveryRetry();
        }
        lock.deliverPendingOnRelease();
        return;
    }

    tabcapture::GateLock lock(*this);
    state_.delivery.noteListDelivered();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::scheduleOrderedDeliveryRetry() {
    if (auto delay = state_.delivery.scheduleRetry()) {
        submitToDeliveryQueue([](RuntimeTabCaptureGate& gate) { gate.retryRetainedOrderedInput(); }, *delay);
    }
}

void RuntimeTabCaptureGate::retryRetainedOrderedInput() {
    tabcapture::GateLock lock(*this);
    state_.delivery.noteRetryDue();
    if (!state_.delivery.isRecoveryBlocked() || state_.delivery.isInFlight()) return;
    if (state_.registration.isResolvingBarrier()) {
        scheduleOrderedDeliveryRetry();
        return;
    }
    state_.delivery.unblock();
    state_.drainOrderedInputIfReady();
    if (!state_.delivery.hasWork() && state_.gestures.hasHeldInput()) {
        state_.delivery.noteFailureAndBlock();
        scheduleOrderedDeliveryRetry();
    }
    lock.deliverPendingOnRelease();
}

RuntimeInputCaptureLease RuntimeTabCaptureGate::setOrderedInputDeliveryHandler(
    ReplayAuthorizationProvider authorizationProvider, OrderedInputDeliveryHandler handler,
    BarrierResolutionHandler onBarrierResolution) {
    tabcapture::GateLock lock(*this);
    if (handler) state_.failOpen.reopen();
    const RuntimeInputCaptureLease lease =
        state_.registration.registerHandlers(std::move(authorizationProvider), std::move(handler), std::move(onBarrierResolution));
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
    return lease;
}

void RuntimeTabCaptureGate::resumeOrderedInput(uint64_t afterBarrierResolution) {
    tabcapture::GateLock lock(*this);
    if (!state_.registration.finishResolution(afterBarrierResolution)) return;
    state_.stallWatch.noteProgress();
    state_.failOpen.noteResolved(afterBarrierResolution);
    if (state_.delivery.isRecoveryBlocked()) {
        scheduleOrderedDeliveryRetry();
    } else {
        state_.drainOrderedInputIfReady();
    }
    lock.deliverPendingOnRelease();
}

bool RuntimeTabCaptureGate::finishOrderedTextMutation(const KeystrokeEvent& event) {
    tabcapture::GateLock lock(*this);
    lock.deliverPendingOnRelease();
    const auto finished = state_.mutations.finish(tabcapture::OrderedMutationIdentity::of(event));
    if (!finished.wasInFlight) return false;
    if (finished.noneLeftInFlight && !state_.isAcceptancePending()) state_.visible.showDeferred();
    state_.drainOrderedInputIfReady();
    return finished.noneLeftInFlight && finished.wasPrefixPreserving;
}

bool RuntimeTabCaptureGate::hasOrderedTextMutationInFlight() {
    tabcapture::GateLock lock(*this);
    return state_.mutations.hasInFlight();
}

}  // namespace corvaline
