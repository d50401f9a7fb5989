// The event-tap thread's questions: whether a key or pointer event passes to the app, is held
// behind input that must finish first, or is the Tab that accepts the visible suggestion; and
// the small main-thread queries about captured Tabs and the visible acceptance.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"

namespace corvaline {

namespace {

using tabcapture::ConsumedKeyboardGesture;
using tabcapture::ConsumedKeyboardGestureMode;
using tabcapture::GateState;
using tabcapture::OrderedKeyboardIntent;
using tabcapture::OrderedKeyboardIntentPurpose;
using tabcapture::OrderedMutationIdentity;
using HeldInput = tabcapture::BufferedTabs::HeldInput;
using ReplayTarget = tabcapture::VisibleAcceptance::ReplayTarget;
using AcceptanceWait = tabcapture::AcceptanceResolutionWait::State;

bool hasCommandOrControl(const KeystrokeEvent& keystroke) {
    return keystroke.modifiers.contains(KeyboardModifierFlags::command) ||
           keystroke.modifiers.contains(KeyboardModifierFlags::control);
}

// A character typed without Control or Command that produces text.
bool isTypedCharacter(const KeystrokeEvent& keystroke) {
    return keystroke.type.is<KeystrokeType::Character>() && keystroke.characters && !keystroke.characters->empty() &&
           !hasCommandOrControl(keystroke);
}

// What a hold registers for the event's gesture and the event it holds.
struct HoldSpec {
    ConsumedKeyboardGestureMode mode = ConsumedKeyboardGestureMode::hostReplay;
    OrderedKeyboardIntentPurpose purpose = OrderedKeyboardIntentPurpose::hostReplay;
    bool emitsSemanticKeyDown = false;
    bool invalidatesPhysicalSuggestion = false;
    // The raw hold takes the replay's target alone.
    ReplayTarget replayTarget = ReplayTarget::firstPresent;
};

// The holds' one template: the event's gesture is consumed and the event held, with plain Tabs
// swallowed behind it. False, changing nothing, when the gesture is consumed already or the
// event has nowhere to be replayed.
bool hold(GateState& state, const KeyboardEventCapture& capture, const HoldSpec& spec) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (state.gestures.isConsumed(gestureID)) return false;
    auto destination = state.visible.replayDestination(capture, spec.replayTarget);
    if (!destination) return false;
    // A raw event that closes its gesture leaves nothing to follow.
    if (!(capture.replay.closesGesture && !capture.semanticKeyDown)) {
        state.gestures.consume(gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                                                  .mode = spec.mode,
                                                                  .emitsSemanticKeyDowns = spec.emitsSemanticKeyDown,
                                                                  .invalidatesPhysicalSuggestion = spec.invalidatesPhysicalSuggestion,
                                                                  .isClosed = false});
    }
    std::optional<KeystrokeEvent> keyDownToEmit;
    if (spec.emitsSemanticKeyDown) keyDownToEmit = capture.semanticKeyDown;
    const auto generation =
        capture.semanticKeyDown ? capture.semanticKeyDown->hostTextMutationGeneration : std::optional<uint64_t>{};
    state.gestures.hold(OrderedKeyboardIntent{
        .gestureID = gestureID,
        .delivery = KeyboardEventReplayDelivery(capture.replay, *destination, std::move(keyDownToEmit), generation),
        .purpose = spec.purpose,
        .invalidatesPhysicalSuggestion = spec.invalidatesPhysicalSuggestion});
    state.buffered.swallowBehindHeldInput();
    return true;
}

void requestReplayUnavailableReset(GateState& state) {
    state.registration.requestRuntimeReset(RuntimeOrderedInputResetReason::replayUnavailable);
}

// A text mutation passes to the app with nothing held: the gate only records it.
void beginTextMutationWithoutBarrier(GateState& state, const KeystrokeEvent& keystroke) {
    const auto identity = OrderedMutationIdentity::of(keystroke);
    if (state.mutations.hasInFlight()) {
        const bool prefixPreserving = state.mutations.everyInFlightPreservesPrefix() && isTypedCharacter(keystroke);
        state.mutations.beginInFlight(identity, prefixPreserving);
        state.visible.dropCaptures();
        state.buffered.swallowBehindHeldInput();
        state.wait.await();
        return;
    }
    const auto& visible = state.visible.capture();
    const bool prefixPreserving = isTypedCharacter(keystroke) && visible &&
                                  visible->token.textToInject().starts_with(*keystroke.characters);
    const bool drawn = prefixPreserving ? false : state.visible.isSuggestionDrawn();
    state.advanceAcceptanceEpoch();
    state.buffered.dropWaitingRepeats();
    state.visible.dropCaptures();
    if (prefixPreserving) {
        state.buffered.swallowPlainTabs(HeldInput::ahead);
    } else {
        state.buffered.swallowPlainTabsIf(drawn, HeldInput::drained);
    }
    if (drawn) {
        state.wait.set(AcceptanceWait::awaitedHoldingRevokedTabs);
    } else {
        state.wait.set(prefixPreserving ? AcceptanceWait::awaited : AcceptanceWait::none);
    }
    if (prefixPreserving) state.mutations.beginInFlight(identity, true);
}

// A Tab's gesture resolved as if accepted: neither this key nor its later events reach the app.
bool terminallyConsumeAutocompleteGesture(GateState& state, const KeyboardEventCapture& capture,
                                          const KeystrokeEvent& event) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (state.gestures.isConsumed(gestureID)) {
        state.gestures.resolveAsAccepted(gestureID);
        return true;
    }
    auto destination = state.visible.replayDestination(capture, ReplayTarget::firstPresent);
    if (!destination) return false;
    state.gestures.holdPendingAutocompleteTab(capture, *destination, false, std::nullopt, event.hostTextMutationGeneration);
    state.gestures.resolveAsAccepted(gestureID);
    return true;
}

KeystrokeEventDisposition consumeTerminally(GateState& state, const KeyboardEventCapture& capture,
                                            const KeystrokeEvent& keystroke) {
    if (!terminallyConsumeAutocompleteGesture(state, capture, keystroke)) requestReplayUnavailableReset(state);
    return KeystrokeEventDisposition::consumeWithoutEmit;
}

// A plain Tab while the visible capture awaits the accepted draft's proof waits for it as a
// repeat bound to that capture.
bool bufferPlainTabUntilAcceptedDraftProof(GateState& state, const KeyboardEventCapture& capture, const KeystrokeEvent& event,
                                           const SuggestionAcceptanceCaptureContract& acceptanceCapture) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (acceptanceCapture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof ||
        event.isAutorepeat || !state.buffered.hasRepeatRoom() || state.gestures.isConsumed(gestureID) ||
        !state.visible.target()) {
        return false;
    }
    auto destination = state.visible.replayDestination(capture, ReplayTarget::firstPresent);
    if (!destination) return false;
    state.gestures.holdPendingAutocompleteTab(capture, *destination, true, std::nullopt, event.hostTextMutationGeneration);
    RuntimeBufferedPlainTabRepeat repeat(event, gestureID, state.epoch.current());
    repeat.target = RuntimeBufferedPlainTabTarget::exact(acceptanceCapture);
    state.buffered.append(std::move(repeat));
    return true;
}

// A plain Tab pressed again while plain Tabs are swallowed waits for whatever the next committed
// display offers.
bool bufferPlainTabRepeatIfNeeded(GateState& state, const KeyboardEventCapture& capture, const KeystrokeEvent& event) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (!state.buffered.mayBufferRepeat() || event.isAutorepeat || state.gestures.isConsumed(gestureID)) return false;
    auto destination = state.visible.replayDestination(capture, ReplayTarget::firstPresent);
    if (!destination) return false;
    state.gestures.holdPendingAutocompleteTab(capture, *destination, true, event, event.hostTextMutationGeneration);
    state.buffered.append(RuntimeBufferedPlainTabRepeat(event, gestureID, state.epoch.current()));
    return true;
}

// The Tab decision behind held input: a Tab queued to accept once it reaches the front, or held
// for replay when what is held ahead of it changes the drawn suggestion.
KeystrokeEventDisposition decideBehindHeldInput(GateState& state, const KeyboardEventCapture& capture,
                                                const KeystrokeEvent& keystroke) {
    const bool queueable = !state.delivery.invalidatesDrawnSuggestion() && state.mutations.everyInFlightPreservesPrefix() &&
                           state.gestures.keepsDrawnSuggestion();
    const HoldSpec spec{.mode = queueable ? ConsumedKeyboardGestureMode::queuedAutocompleteTab : ConsumedKeyboardGestureMode::hostReplay,
                        .purpose = queueable ? OrderedKeyboardIntentPurpose::queuedAutocompleteTab
                                             : OrderedKeyboardIntentPurpose::hostReplay,
                        .emitsSemanticKeyDown = true,
                        .invalidatesPhysicalSuggestion = !queueable,
                        .replayTarget = ReplayTarget::firstPresent};
    if (hold(state, capture, spec)) {
        if (queueable) state.wait.await();
        state.enforceOrderedInputCapacity();
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    if (queueable) return consumeTerminally(state, capture, keystroke);
    state.advanceAcceptanceEpoch();
    state.visible.dropCaptures();
    requestReplayUnavailableReset(state);
    return KeystrokeEventDisposition::passThroughAndEmit;
}

// The key-down becomes the captured Tab that accepts the ready visible capture.
KeystrokeEventDisposition captureTab(GateState& state, const KeyboardEventCapture& capture, const KeystrokeEvent& keystroke) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    auto destination = state.visible.replayDestination(capture, ReplayTarget::firstPresent);
    if (state.gestures.isConsumed(gestureID) || !destination) return consumeTerminally(state, capture, keystroke);
    state.gestures.holdPendingAutocompleteTab(capture, *destination, true, std::nullopt, keystroke.hostTextMutationGeneration);
    const SuggestionAcceptanceToken token = state.visible.take()->token;
    state.buffered.swallowPlainTabs(HeldInput::drained);
    state.captureOnlyTab(gestureID, keystroke, token);
    state.buffered.allowRepeat();
    return KeystrokeEventDisposition::consumeAndEmit;
}

// The Tab decision while plain Tabs are swallowed: a repeat when one may be buffered; else the
// press is consumed, terminally when it would accept something, or held for replay.
KeystrokeEventDisposition decideWhileSwallowing(GateState& state, const KeyboardEventCapture& capture,
                                                const KeystrokeEvent& keystroke) {
    if (bufferPlainTabRepeatIfNeeded(state, capture, keystroke)) {
        state.enforceOrderedInputCapacity();
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    if (state.isAcceptancePending() || state.visible.isSuggestionDrawn() || state.buffered.allowsRepeat()) {
        if (!terminallyConsumeAutocompleteGesture(state, capture, keystroke)) requestReplayUnavailableReset(state);
    } else {
        const HoldSpec spec{.mode = ConsumedKeyboardGestureMode::hostReplay,
                            .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                            .emitsSemanticKeyDown = true,
                            .invalidatesPhysicalSuggestion = true,
                            .replayTarget = ReplayTarget::firstPresent};
        if (!hold(state, capture, spec)) requestReplayUnavailableReset(state);
    }
    state.enforceOrderedInputCapacity();
    return KeystrokeEventDisposition::consumeWithoutEmit;
}

KeystrokeEventDisposition tabDecision(GateState& state, const KeyboardEventCapture& capture) {
    if (!capture.semanticKeyDown) return KeystrokeEventDisposition::passThroughWithoutEmit;
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    if (!tabcapture::isPlainTab(keystroke) || !state.visible.target()) return KeystrokeEventDisposition::passThroughAndEmit;

    if (keystroke.targetProcessIdentifier) {
        if (!state.visible.isTarget(keystroke.targetProcessIdentifier)) return KeystrokeEventDisposition::passThroughAndEmit;
        state.visible.takeUntargetedTabsForTarget();
    } else if (state.visible.passesUntargetedTabs() && !state.hasOrderedInputBarrier() &&
               !state.buffered.swallowsPlainTabs()) {
        // Nothing protects a capture: the Tab is the app's.
        return KeystrokeEventDisposition::passThroughAndEmit;
    }

    if (keystroke.isAutorepeat && (state.visible.capture() || state.visible.isSuggestionDrawn() ||
                                   state.isAcceptancePending() || state.buffered.swallowsPlainTabs())) {
        return consumeTerminally(state, capture, keystroke);
    }
    if (state.hasOrderedInputBarrier()) return decideBehindHeldInput(state, capture, keystroke);
    if (state.visible.offersReadyAcceptance()) return captureTab(state, capture, keystroke);
    if (const auto& visible = state.visible.capture()) {
        const SuggestionAcceptanceCaptureContract acceptanceCapture = *visible;
        if (!bufferPlainTabUntilAcceptedDraftProof(state, capture, keystroke, acceptanceCapture)) {
            return consumeTerminally(state, capture, keystroke);
        }
        state.visible.hide();
        state.buffered.swallowPlainTabs(HeldInput::drained);
        state.wait.await();
        state.enforceOrderedInputCapacity();
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    if (!state.buffered.swallowsPlainTabs()) {
        state.advanceAcceptanceEpoch();
        return KeystrokeEventDisposition::passThroughAndEmit;
    }
    return decideWhileSwallowing(state, capture, keystroke);
}

}  // namespace

std::optional<KeystrokeEventDisposition> RuntimeTabCaptureGate::dispositionForConsumedGestureContinuation(
    const KeyboardEventCapture& capture) {
    tabcapture::GateLock lock(*this);
    // Asked first for every keyboard event, so nothing gets past a hand-back on its way.
    if (state_.failOpen.isFailedOpen() || state_.isHandingBack()) {
        auto answer = state_.keyboardEventAfterFailOpen(capture);
        if (answer) lock.deliverPendingOnRelease();
        return answer;
    }
    switch (state_.gestures.continueGesture(capture)) {
        case tabcapture::GestureResolution::Continuation::notConsumed:
            return std::nullopt;
        case tabcapture::GestureResolution::Continuation::discarded:
            return KeystrokeEventDisposition::consumeWithoutEmit;
        case tabcapture::GestureResolution::Continuation::held:
            break;
    }
    state_.enforceOrderedInputCapacity();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
    return KeystrokeEventDisposition::consumeWithoutEmit;
}

bool RuntimeTabCaptureGate::holdRawKeyboardEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                                           RuntimeInputCaptureLease captureLease) {
    tabcapture::GateLock lock(*this);
    if (!state_.isLeaseCurrent(captureLease) || capture.semanticKeyDown || !state_.hasPhysicalInputBarrier()) return false;
    if (!hold(state_, capture, HoldSpec{.replayTarget = ReplayTarget::replayAlone})) return false;
    state_.wait.await();
    state_.enforceOrderedInputCapacity();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::holdClipboardCommandDuringProtectedPasteboardLease(const KeyboardEventCapture& capture,
                                                                               RuntimeInputCaptureLease captureLease) {
    tabcapture::GateLock lock(*this);
    if (!state_.isLeaseCurrent(captureLease) || !capture.semanticKeyDown || !pasteboardLeases_.isAnyOpen()) return false;
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    const bool genericMutation = keystroke.isGenericHostTextMutation();
    const bool invalidates = genericMutation || keystroke.type.is<KeystrokeType::Backspace>() ||
                             keystroke.type.is<KeystrokeType::Enter>() ||
                             (keystroke.type.is<KeystrokeType::Character>() && hasCommandOrControl(keystroke));
    if (!hold(state_, capture, HoldSpec{.emitsSemanticKeyDown = genericMutation, .invalidatesPhysicalSuggestion = invalidates})) {
        // Passing it now would paste the borrowed text, or copy over what the borrower restores
        // afterwards: the command is dropped, with the rest of its gesture, and the user repeats
        // it.
        if (!state_.gestures.isConsumed(capture.replay.gestureID)) state_.gestures.discardNewGestureThroughKeyUp(capture);
        state_.advanceAcceptanceEpoch();
        state_.visible.dropCaptures();
        requestReplayUnavailableReset(state_);
        lock.deliverPendingOnRelease();
        return true;
    }
    state_.inFlight.awaitPasteboardLease();
    state_.wait.await();
    if (!state_.hasUnpostedAcceptancePhysicalBarrier() && !state_.inFlight.isPosting()) {
        state_.advanceAcceptanceEpoch();
        state_.visible.dropCaptures();
    }
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::holdPhysicalEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                                        RuntimeInputCaptureLease captureLease) {
    tabcapture::GateLock lock(*this);
    if (!state_.isLeaseCurrent(captureLease) || !capture.semanticKeyDown || !state_.hasPhysicalInputBarrier()) return false;
    const HoldSpec spec{.invalidatesPhysicalSuggestion = tabcapture::invalidatesDrawnSuggestion(*capture.semanticKeyDown)};
    if (!hold(state_, capture, spec)) {
        requestReplayUnavailableReset(state_);
        lock.deliverPendingOnRelease();
        return false;
    }
    state_.wait.await();
    state_.enforceOrderedInputCapacity();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::holdNonTabEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                                      RuntimeInputCaptureLease captureLease) {
    tabcapture::GateLock lock(*this);
    if (!state_.isLeaseCurrent(captureLease) || !capture.semanticKeyDown || !state_.hasPhysicalInputBarrier()) return false;
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    // A plain Tab to the target is left to the Tab decision.
    if (tabcapture::isPlainTab(keystroke) && state_.visible.isTarget(keystroke.targetProcessIdentifier)) return false;
    const HoldSpec spec{.emitsSemanticKeyDown = true,
                        .invalidatesPhysicalSuggestion = tabcapture::invalidatesDrawnSuggestion(keystroke)};
    if (!hold(state_, capture, spec)) {
        requestReplayUnavailableReset(state_);
        lock.deliverPendingOnRelease();
        return false;
    }
    state_.wait.await();
    state_.enforceOrderedInputCapacity();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::beginTextMutation(const KeyboardEventCapture& capture, RuntimeInputCaptureLease captureLease) {
    tabcapture::GateLock lock(*this);
    if (!state_.isLeaseCurrent(captureLease) || !capture.semanticKeyDown) return false;
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    if (!state_.hasPhysicalInputBarrier()) {
        beginTextMutationWithoutBarrier(state_, keystroke);
        lock.deliverPendingOnRelease();
        return false;
    }
    const HoldSpec spec{.emitsSemanticKeyDown = true,
                        .invalidatesPhysicalSuggestion = tabcapture::invalidatesDrawnSuggestion(keystroke)};
    if (!hold(state_, capture, spec)) {
        requestReplayUnavailableReset(state_);
        state_.terminalizeKeyboardInputForBoundary();
        state_.flushQueuedText(tabcapture::TextFlush::withoutEmission);
        state_.advanceAcceptanceEpoch();
        state_.visible.dropCaptures();
        state_.buffered.passPlainTabs(HeldInput::drained);
        state_.wait.stopAwaiting();
        lock.deliverPendingOnRelease();
        return false;
    }
    state_.wait.await();
    state_.enforceOrderedInputCapacity();
    lock.deliverPendingOnRelease();
    return true;
}

KeystrokeEventDisposition RuntimeTabCaptureGate::disposition(const KeyboardEventCapture& capture,
                                                             RuntimeInputCaptureLease captureLease) {
    tabcapture::GateLock lock(*this);
    if (!state_.isLeaseCurrent(captureLease)) return KeystrokeEventDisposition::passThroughWithoutEmit;
    const auto answer = tabDecision(state_, capture);
    lock.deliverPendingOnRelease();
    return answer;
}

PointerEventDisposition RuntimeTabCaptureGate::pointerEventDisposition(const PointerEventReplay& replay,
                                                                       RuntimeInputCaptureLease captureLease) {
    tabcapture::GateLock lock(*this);
    if (state_.pointerEventAfterFailOpen(replay)) {
        lock.deliverPendingOnRelease();
        return PointerEventDisposition::consume;
    }
    if (!state_.isLeaseCurrent(captureLease)) return PointerEventDisposition::passThrough;
    if (state_.hasPhysicalInputBarrier()) {
        state_.gestures.holdPointer(replay);
        state_.visible.dropDeferred();
        state_.buffered.swallowBehindHeldInput();
        state_.wait.await();
        state_.enforceOrderedInputCapacity();
        lock.deliverPendingOnRelease();
        return PointerEventDisposition::consume;
    }
    if (replay.phase == PointerEventPhase::down || replay.phase == PointerEventPhase::scroll) {
        state_.performCaptureReset(tabcapture::GateState::CaptureReset::afterPointerEvent);
        lock.deliverPendingOnRelease();
    }
    return PointerEventDisposition::passThrough;
}

bool RuntimeTabCaptureGate::hasCapturedTab(const KeystrokeEvent& event) {
    tabcapture::GateLock lock(*this);
    return state_.captured.find(event) != nullptr;
}

bool RuntimeTabCaptureGate::hasCapturedOrBufferedTab() {
    tabcapture::GateLock lock(*this);
    return state_.isAcceptancePending();
}

bool RuntimeTabCaptureGate::hasVisibleAcceptance(std::optional<int32_t> processIdentifier) {
    if (!processIdentifier) return false;
    tabcapture::GateLock lock(*this);
    return state_.visible.offersAcceptanceTo(processIdentifier);
}

bool RuntimeTabCaptureGate::shouldProcessSemanticEvent(const KeystrokeEvent& event) {
    tabcapture::GateLock lock(*this);
    return state_.mutations.shouldProcess(OrderedMutationIdentity::of(event));
}

void RuntimeTabCaptureGate::noteDeferredFrontmostMismatch() {
    tabcapture::GateLock lock(*this);
    state_.visible.passUntargetedTabsUntilTargeted();
}

}  // namespace corvaline
