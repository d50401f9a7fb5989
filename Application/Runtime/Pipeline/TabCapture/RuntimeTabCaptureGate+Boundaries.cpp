// How held input ends when the context changes: focus boundaries and capture resets, the drawn
// suggestion disappearing, clearing the gate and the pipeline stopping.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"

#include <algorithm>

namespace corvaline {

namespace tabcapture {

namespace {

void resolveEachAsAccepted(GestureResolution& gestures, const std::vector<KeyboardGestureID>& gestureIDs) {
    std::vector<KeyboardGestureID> resolved;
    for (auto gestureID : gestureIDs) {
        if (std::find(resolved.begin(), resolved.end(), gestureID) != resolved.end()) continue;
        resolved.push_back(gestureID);
        gestures.resolveAsAccepted(gestureID);
    }
}

}  // namespace

void GateState::terminalizeKeyboardInputForBoundary() {
    registration.advanceSemanticGeneration();
    mutations.invalidateAll();
    gestures.terminalizeForBoundary();
}

void GateState::consumeAutocompleteGestures() {
    std::vector<KeyboardGestureID> gestureIDs;
    buffered.appendGestures(gestureIDs);
    captured.appendGestures(gestureIDs);
    resolveEachAsAccepted(gestures, gestureIDs);
}

void GateState::consumeBufferedAutocompleteIntents() {
    std::vector<KeyboardGestureID> gestureIDs;
    buffered.appendGestures(gestureIDs);
    resolveEachAsAccepted(gestures, gestureIDs);
    buffered.dropRepeats();
}

void GateState::flushQueuedText(TextFlush flush) {
    if (flush == TextFlush::withoutEmission) gestures.replayHeldKeysWithoutEmission();
    if (delivery.isRecoveryBlocked() || registration.isResolvingBarrier() || inFlight.awaitsPasteboardLease() ||
        wait.holdsRevokedPlainTabs() || inFlight.isPosting() || delivery.isInFlight()) {
        return;
    }
    if (!registration.hasDeliveryHandler()) {
        registration.requestRuntimeReset(RuntimeOrderedInputResetReason::replayUnavailable);
        return;
    }

    std::vector<OrderedDeliveryWork> work;
    std::vector<KeyboardEventReplayDelivery> batch;
    std::vector<bool> flags;
    auto appendKeyboardBatch = [&] {
        if (batch.empty()) return;
        mutations.addInFlight(batch);
        auto replay = RuntimeOrderedInputDelivery::replayKeyboard(std::move(batch));
        auto fallback = replay.withoutSemanticKeyDowns();
        work.push_back(registration.work(std::move(replay), std::move(fallback), std::move(flags),
                                         DeliveryRegistration::Authorization::replay));
        batch.clear();
        flags.clear();
    };
    for (auto& intent : gestures.takeAll()) {
        if (auto keyboard = intent.keyboard()) {
            batch.push_back(keyboard->delivery);
            flags.push_back(keyboard->invalidatesPhysicalSuggestion);
        } else {
            appendKeyboardBatch();
            auto replay = RuntimeOrderedInputDelivery::replayPointer(*intent.pointer());
            auto fallback = replay;
            work.push_back(registration.work(std::move(replay), std::move(fallback), std::nullopt,
                                             DeliveryRegistration::Authorization::replay));
        }
    }
    appendKeyboardBatch();
    for (auto& item : work) delivery.queue(std::move(item));
}

void GateState::applyPhysicalEmpty() {
    consumeAutocompleteGestures();
    terminalizeKeyboardInputForBoundary();
    visible.dropCaptures();
    buffered.dropRepeats();
    wait.set(AcceptanceResolutionWait::State::none);
    buffered.swallowPlainTabsIf(captured.isPending(), heldInput());
    visible.noteCleared();
}

void GateState::clear() {
    using State = AcceptanceResolutionWait::State;
    const bool suggestionVisible = visible.isSuggestionDrawn();
    TextFlush flush = TextFlush::withoutEmission;
    if (suggestionVisible) {
        buffered.startSwallowing();
        wait.set(State::awaitedHoldingRevokedTabs);
        flush = TextFlush::emittingReplayedEvents;
    } else if (delivery.isRecoveryBlocked() || registration.isResolvingBarrier()) {
        flush = TextFlush::emittingReplayedEvents;
    }

    terminalizeKeyboardInputForBoundary();
    flushQueuedText(flush);
    advanceAcceptanceEpoch();

    visible.keepTargetOnlyWhileDrawn();
    visible.dropCaptures();
    captured.clear();
    buffered.dropRepeats();
    mutations.clearInFlight();
    wait.set(suggestionVisible ? State::awaitedHoldingRevokedTabs : State::none);
    buffered.swallowPlainTabsIf(suggestionVisible, heldInput());
    visible.takeUntargetedTabsForTarget();
}

}  // namespace tabcapture

void RuntimeTabCaptureGate::clear() {
    tabcapture::GateLock lock(*this);
    state_.clear();
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::terminalizeSemanticInputForPipelineStop() {
    tabcapture::GateLock lock(*this);
    state_.registration.terminalizeForPipelineStop();
    state_.terminalizeKeyboardInputForBoundary();
    state_.gestures.replayHeldKeysWithoutEmission();
    state_.gestures.replayGesturesWithoutEmission();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
}

}  // namespace corvaline
