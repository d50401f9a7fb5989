// The event-tap thread's questions: whether a key or pointer event passes to the app, is held
// behind input that must finish first, or is the Tab that accepts the visible suggestion; and
// the small main-thread queries about captured Tabs and the visible acceptance.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Concurrency/Clock.h"

#include <algorithm>

namespace corvaline {

namespace {

bool hasCommandOrControl(const KeystrokeEvent& keystroke) {
    return keystroke.modifiers.contains(KeyboardModifierFlags::command) ||
           keystroke.modifiers.contains(KeyboardModifierFlags::control);
}

bool isPlainTab(const KeystrokeEvent& keystroke) {
    if (!keystroke.type.is<KeystrokeType::Tab>()) return false;
    for (auto flag : {KeyboardModifierFlags::shift, KeyboardModifierFlags::control, KeyboardModifierFlags::option,
                      KeyboardModifierFlags::command, KeyboardModifierFlags::function}) {
        if (keystroke.modifiers.contains(flag)) return false;
    }
    return true;
}

// A character typed without Control or Command that produces text.
bool isTypedCharacter(const KeystrokeEvent& keystroke) {
    return keystroke.type.is<KeystrokeType::Character>() && keystroke.characters && !keystroke.characters->empty() &&
           !hasCommandOrControl(keystroke);
}

}  // namespace

bool RuntimeTabCaptureGate::invalidatesDrawnSuggestion(const KeystrokeEvent& keystroke) {
    return !keystroke.type.is<KeystrokeType::Modifier>() && !keystroke.type.is<KeystrokeType::SystemKey>();
}

std::optional<KeyboardReplayDestination> RuntimeTabCaptureGate::replayDestinationLocked(
    const KeyboardEventCapture& capture, bool replayTargetOnly) const {
    if (capture.replay.requiresHIDReplay) return KeyboardReplayDestination::hidEventTap();
    std::optional<int32_t> process = capture.replay.targetProcessIdentifier;
    if (replayTargetOnly) {
        if (!process) return KeyboardReplayDestination::hidEventTap();
    } else if (!process) {
        process = capture.semanticKeyDown ? capture.semanticKeyDown->targetProcessIdentifier : std::nullopt;
        if (!process) process = visibleAcceptance_.targetProcessIdentifier;
    }
    if (!process || *process < 1) return std::nullopt;
    return KeyboardReplayDestination::processIdentifier(*process);
}

bool RuntimeTabCaptureGate::registerAndAppendHoldLocked(const KeyboardEventCapture& capture, const HoldSpec& spec) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (gestures_.consumedGestures.contains(gestureID)) return false;
    auto destination = replayDestinationLocked(capture, spec.replayTargetOnly);
    if (!destination) return false;
    // A raw event that closes its gesture leaves nothing to follow.
    if (!(capture.replay.closesGesture && !capture.semanticKeyDown)) {
        gestures_.consumedGestures.insert_or_assign(
            gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                               .mode = spec.mode,
                                               .emitsSemanticKeyDowns = spec.emitsSemanticKeyDown,
                                               .invalidatesPhysicalSuggestion = spec.invalidatesPhysicalSuggestion,
                                               .isClosed = false});
    }
    std::optional<KeystrokeEvent> keyDownToEmit;
    if (spec.emitsSemanticKeyDown) keyDownToEmit = capture.semanticKeyDown;
    const auto generation =
        capture.semanticKeyDown ? capture.semanticKeyDown->hostTextMutationGeneration : std::optional<uint64_t>{};
    gestures_.intents.push_back(OrderedInputIntent{
        OrderedKeyboardIntent{.gestureID = gestureID,
                              .delivery = KeyboardEventReplayDelivery(capture.replay, *destination,
                                                                      std::move(keyDownToEmit), generation),
                              .purpose = spec.purpose,
                              .invalidatesPhysicalSuggestion = spec.invalidatesPhysicalSuggestion}});
    bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
    bufferedTabs_.canBufferRepeat = false;
    return true;
}

std::optional<KeystrokeEventDisposition> RuntimeTabCaptureGate::dispositionForConsumedGestureContinuation(
    const KeyboardEventCapture& capture) {
    GateLock lock(*this);
    // Asked first for every keyboard event, so nothing gets past a hand-back on its way.
    if (heldInputFailOpen_ || heldInputHandBack_.isMoving(Clock::uptimeNanoseconds(), bounds_.stallTimeout)) {
        if (auto answer = keyboardEventAfterFailOpenLocked(capture)) {
            lock.deliverPendingOnRelease();
            return answer;
        }
        return std::nullopt;
    }
    auto entry = gestures_.consumedGestures.find(capture.replay.gestureID);
    if (entry == gestures_.consumedGestures.end()) {
        return std::nullopt;
    }
    ConsumedKeyboardGesture& gesture = entry->second;
    if (gesture.mode == ConsumedKeyboardGestureMode::discardThroughKeyUp) {
        if (capture.replay.closesGesture) gestures_.consumedGestures.erase(entry);
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    const OrderedKeyboardIntentPurpose purpose = gesture.mode == ConsumedKeyboardGestureMode::hostReplay
                                                     ? OrderedKeyboardIntentPurpose::hostReplay
                                                 : gesture.mode == ConsumedKeyboardGestureMode::queuedAutocompleteTab
                                                     ? OrderedKeyboardIntentPurpose::queuedAutocompleteTab
                                                     : OrderedKeyboardIntentPurpose::pendingAutocomplete;
    std::optional<KeystrokeEvent> keyDownToEmit;
    if (gesture.emitsSemanticKeyDowns) keyDownToEmit = capture.semanticKeyDown;
    gestures_.intents.push_back(OrderedInputIntent{
        OrderedKeyboardIntent{.gestureID = capture.replay.gestureID,
                              .delivery = KeyboardEventReplayDelivery(capture.replay, gesture.destination,
                                                                      std::move(keyDownToEmit), std::nullopt),
                              .purpose = purpose,
                              .invalidatesPhysicalSuggestion = gesture.invalidatesPhysicalSuggestion}});
    if (capture.replay.closesGesture) {
        if (gesture.mode == ConsumedKeyboardGestureMode::hostReplay) {
            gestures_.consumedGestures.erase(entry);
        } else {
            gesture.isClosed = true;
        }
    }
    enforceOrderedInputCapacityLocked();
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return KeystrokeEventDisposition::consumeWithoutEmit;
}

bool RuntimeTabCaptureGate::holdRawKeyboardEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                                           RuntimeInputCaptureLease captureLease) {
    GateLock lock(*this);
    if (!isLeaseCurrentLocked(captureLease) || capture.semanticKeyDown || !hasPhysicalInputBarrier()) {
        return false;
    }
    const HoldSpec spec{.mode = ConsumedKeyboardGestureMode::hostReplay,
                        .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                        .emitsSemanticKeyDown = false,
                        .invalidatesPhysicalSuggestion = false,
                        .replayTargetOnly = true};
    if (!registerAndAppendHoldLocked(capture, spec)) {
        return false;
    }
    acceptanceWait_.await();
    enforceOrderedInputCapacityLocked();
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::holdClipboardCommandDuringProtectedPasteboardLease(const KeyboardEventCapture& capture,
                                                                               RuntimeInputCaptureLease captureLease) {
    GateLock lock(*this);
    if (!isLeaseCurrentLocked(captureLease) || !capture.semanticKeyDown || !pasteboardLeaseIsOpenLocked()) {
        return false;
    }
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    const bool genericMutation = keystroke.isGenericHostTextMutation();
    const bool invalidates = genericMutation || keystroke.type.is<KeystrokeType::Backspace>() ||
                             keystroke.type.is<KeystrokeType::Enter>() ||
                             (keystroke.type.is<KeystrokeType::Character>() && hasCommandOrControl(keystroke));
    const HoldSpec spec{.mode = ConsumedKeyboardGestureMode::hostReplay,
                        .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                        .emitsSemanticKeyDown = genericMutation,
                        .invalidatesPhysicalSuggestion = invalidates,
                        .replayTargetOnly = false};
    if (!registerAndAppendHoldLocked(capture, spec)) {
        // Passing it now would paste the borrowed text, or copy over what the borrower restores
        // afterwards: the command is dropped, with the rest of its gesture, and the user repeats
        // it.
        if (!gestures_.consumedGestures.contains(capture.replay.gestureID)) discardNewGestureThroughKeyUpLocked(capture);
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.dropCaptures();
        requestReplayUnavailableResetLocked();
        lock.deliverPendingOnRelease();
        return true;
    }
    acceptanceInFlight_.pasteboardLease = AcceptanceInFlight::PasteboardLease::awaitingFinish;
    acceptanceWait_.await();
    if (!hasUnpostedAcceptancePhysicalBarrier() && !acceptanceInFlight_.isPosting()) {
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.dropCaptures();
    }
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::holdPhysicalEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                                        RuntimeInputCaptureLease captureLease) {
    GateLock lock(*this);
    if (!isLeaseCurrentLocked(captureLease) || !capture.semanticKeyDown || !hasPhysicalInputBarrier()) {
        return false;
    }
    const HoldSpec spec{.mode = ConsumedKeyboardGestureMode::hostReplay,
                        .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                        .emitsSemanticKeyDown = false,
                        .invalidatesPhysicalSuggestion = invalidatesDrawnSuggestion(*capture.semanticKeyDown),
                        .replayTargetOnly = false};
    if (!registerAndAppendHoldLocked(capture, spec)) {
        requestReplayUnavailableResetLocked();
        lock.deliverPendingOnRelease();
        return false;
    }
    acceptanceWait_.await();
    enforceOrderedInputCapacityLocked();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::holdNonTabEventBehindOrderedInputIfNeeded(const KeyboardEventCapture& capture,
                                                                      RuntimeInputCaptureLease captureLease) {
    GateLock lock(*this);
    if (!isLeaseCurrentLocked(captureLease) || !capture.semanticKeyDown || !hasPhysicalInputBarrier()) {
        return false;
    }
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    if (isPlainTab(keystroke) && keystroke.targetProcessIdentifier && visibleAcceptance_.targetProcessIdentifier &&
        *keystroke.targetProcessIdentifier == *visibleAcceptance_.targetProcessIdentifier) {
        // Left to the Tab decision.
        return false;
    }
    const HoldSpec spec{.mode = ConsumedKeyboardGestureMode::hostReplay,
                        .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                        .emitsSemanticKeyDown = true,
                        .invalidatesPhysicalSuggestion = invalidatesDrawnSuggestion(keystroke),
                        .replayTargetOnly = false};
    if (!registerAndAppendHoldLocked(capture, spec)) {
        requestReplayUnavailableResetLocked();
        lock.deliverPendingOnRelease();
        return false;
    }
    acceptanceWait_.await();
    enforceOrderedInputCapacityLocked();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::beginTextMutation(const KeyboardEventCapture& capture, RuntimeInputCaptureLease captureLease) {
    GateLock lock(*this);
    if (!isLeaseCurrentLocked(captureLease) || !capture.semanticKeyDown) {
        return false;
    }
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    if (!hasPhysicalInputBarrier()) {
        beginTextMutationWithoutBarrierLocked(keystroke);
        lock.deliverPendingOnRelease();
        return false;
    }
    const HoldSpec spec{.mode = ConsumedKeyboardGestureMode::hostReplay,
                        .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                        .emitsSemanticKeyDown = true,
                        .invalidatesPhysicalSuggestion = invalidatesDrawnSuggestion(keystroke),
                        .replayTargetOnly = false};
    if (!registerAndAppendHoldLocked(capture, spec)) {
        requestReplayUnavailableResetLocked();
        terminalizeKeyboardInputForBoundaryLocked();
        flushQueuedTextLocked(false);
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.dropCaptures();
        bufferedTabs_.passPlainTabs(HeldInput::drained);
        acceptanceWait_.stopAwaiting();
        lock.deliverPendingOnRelease();
        return false;
    }
    acceptanceWait_.await();
    enforceOrderedInputCapacityLocked();
    lock.deliverPendingOnRelease();
    return true;
}

void RuntimeTabCaptureGate::beginTextMutationWithoutBarrierLocked(const KeystrokeEvent& keystroke) {
    const auto identity = OrderedMutationIdentity::of(keystroke);
    if (!gestures_.mutationIdentitiesInFlight.empty()) {
        const bool everyInFlightPreserves =
            std::all_of(gestures_.mutationIdentitiesInFlight.begin(), gestures_.mutationIdentitiesInFlight.end(),
                        [&](const auto& inFlight) REQUIRES(lock_) { return gestures_.prefixPreservingIdentitiesInFlight.contains(inFlight); });
        const bool prefixPreserving = everyInFlightPreserves && isTypedCharacter(keystroke);
        gestures_.mutationIdentitiesInFlight.push_back(identity);
        if (prefixPreserving) gestures_.prefixPreservingIdentitiesInFlight.insert(identity);
        visibleAcceptance_.dropCaptures();
        bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
        acceptanceWait_.await();
        bufferedTabs_.canBufferRepeat = false;
        return;
    }
    const bool prefixPreserving = isTypedCharacter(keystroke) && visibleAcceptance_.capture &&
                                  visibleAcceptance_.capture->token.textToInject().starts_with(*keystroke.characters);
    const bool drawn = prefixPreserving ? false : visibleAcceptance_.isPhysicalSuggestionVisible;
    advanceAcceptanceEpochLocked();
    bufferedTabs_.repeats.clear();
    visibleAcceptance_.dropCaptures();
    if (prefixPreserving) {
        bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
    } else if (drawn) {
        bufferedTabs_.swallowPlainTabs(HeldInput::drained);
    } else {
        bufferedTabs_.passPlainTabs(HeldInput::drained);
    }
    if (drawn) {
        acceptanceWait_.set(AcceptanceWait::awaitedHoldingRevokedTabs);
    } else {
        acceptanceWait_.set(prefixPreserving ? AcceptanceWait::awaited : AcceptanceWait::none);
    }
    bufferedTabs_.canBufferRepeat = false;
    if (prefixPreserving) {
        gestures_.mutationIdentitiesInFlight.push_back(identity);
        gestures_.prefixPreservingIdentitiesInFlight.insert(identity);
    }
}

bool RuntimeTabCaptureGate::isPlainTabToTargetLocked(const KeystrokeEvent& keystroke) const {
    return isPlainTab(keystroke) && visibleAcceptance_.targetProcessIdentifier &&
           (!keystroke.targetProcessIdentifier || *keystroke.targetProcessIdentifier == *visibleAcceptance_.targetProcessIdentifier);
}

bool RuntimeTabCaptureGate::hasProtectedCaptureStateLocked() const {
    if (capturedAcceptance_.has_value() || !capturedTabs_.empty() || bufferedTabs_.claimed ||
        !bufferedTabs_.repeats.empty() || !gestures_.mutationIdentitiesInFlight.empty() || hasPhysicalInputBarrier()) {
        return true;
    }
    return bufferedTabs_.swallowsPlainTabs();
}

KeystrokeEventDisposition RuntimeTabCaptureGate::disposition(const KeyboardEventCapture& capture,
                                                             RuntimeInputCaptureLease captureLease) {
    GateLock lock(*this);
    if (!isLeaseCurrentLocked(captureLease)) {
        return KeystrokeEventDisposition::passThroughWithoutEmit;
    }
    const auto answer = tabDecisionLocked(capture);
    lock.deliverPendingOnRelease();
    return answer;
}

KeystrokeEventDisposition RuntimeTabCaptureGate::tabDecisionLocked(const KeyboardEventCapture& capture) {
    if (!capture.semanticKeyDown) return KeystrokeEventDisposition::passThroughWithoutEmit;
    const KeystrokeEvent& keystroke = *capture.semanticKeyDown;
    if (!isPlainTab(keystroke) || !visibleAcceptance_.targetProcessIdentifier) return KeystrokeEventDisposition::passThroughAndEmit;

    if (keystroke.targetProcessIdentifier) {
        if (*keystroke.targetProcessIdentifier != *visibleAcceptance_.targetProcessIdentifier) return KeystrokeEventDisposition::passThroughAndEmit;
        visibleAcceptance_.untargetedTabs = UntargetedTabs::takenForTarget;
    } else if (visibleAcceptance_.untargetedTabs == UntargetedTabs::passedUntilTargeted && !hasProtectedCaptureStateLocked()) {
        return KeystrokeEventDisposition::passThroughAndEmit;
    }

    // The gesture is resolved as if accepted: neither this key nor its later events reach the app.
    auto consumeTerminally = [&]() REQUIRES(lock_) {
        if (!terminallyConsumeAutocompleteGestureLocked(capture, keystroke)) requestReplayUnavailableResetLocked();
        return KeystrokeEventDisposition::consumeWithoutEmit;
    };
    const bool acceptancePending = capturedAcceptance_.has_value() || !capturedTabs_.empty() ||
                                   bufferedTabs_.claimed.has_value() || !bufferedTabs_.repeats.empty();

    if (keystroke.isAutorepeat &&
        (visibleAcceptance_.capture || visibleAcceptance_.isPhysicalSuggestionVisible || acceptancePending ||
         bufferedTabs_.swallowsPlainTabs())) {
        return consumeTerminally();
    }

    if (hasOrderedInputBarrier()) {
        const bool queueable =
            orderedDelivery_.flight != OrderedDeliveryFlight::invalidatingPhysicalSuggestion &&
            std::all_of(gestures_.mutationIdentitiesInFlight.begin(), gestures_.mutationIdentitiesInFlight.end(),
                        [&](const auto& inFlight) REQUIRES(lock_) { return gestures_.prefixPreservingIdentitiesInFlight.contains(inFlight); }) &&
            std::all_of(gestures_.intents.begin(), gestures_.intents.end(), [](const OrderedInputIntent& intent) {
                auto keyboard = intent.keyboard();
                return keyboard && !keyboard->invalidatesPhysicalSuggestion;
            });
        const HoldSpec spec{.mode = queueable ? ConsumedKeyboardGestureMode::queuedAutocompleteTab
                                              : ConsumedKeyboardGestureMode::hostReplay,
                            .purpose = queueable ? OrderedKeyboardIntentPurpose::queuedAutocompleteTab
                                                 : OrderedKeyboardIntentPurpose::hostReplay,
                            .emitsSemanticKeyDown = true,
                            .invalidatesPhysicalSuggestion = !queueable,
                            .replayTargetOnly = false};
        if (registerAndAppendHoldLocked(capture, spec)) {
            if (queueable) acceptanceWait_.await();
            enforceOrderedInputCapacityLocked();
            return KeystrokeEventDisposition::consumeWithoutEmit;
        }
        if (queueable) return consumeTerminally();
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.dropCaptures();
        requestReplayUnavailableResetLocked();
        return KeystrokeEventDisposition::passThroughAndEmit;
    }

    if (visibleAcceptance_.capture &&
        visibleAcceptance_.capture->dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready) {
        const KeyboardGestureID gestureID = capture.replay.gestureID;
        auto destination = replayDestinationLocked(capture, false);
        if (gestures_.consumedGestures.contains(gestureID) || !destination) return consumeTerminally();
        gestures_.consumedGestures.insert_or_assign(
            gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                               .mode = ConsumedKeyboardGestureMode::pendingAutocomplete,
                                               .emitsSemanticKeyDowns = true,
                                               .invalidatesPhysicalSuggestion = false,
                                               .isClosed = false});
        gestures_.intents.push_back(OrderedInputIntent{OrderedKeyboardIntent{
            .gestureID = gestureID,
            .delivery = KeyboardEventReplayDelivery(capture.replay, *destination, std::nullopt,
                                                    keystroke.hostTextMutationGeneration),
            .purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete,
            .invalidatesPhysicalSuggestion = false}});
        const SuggestionAcceptanceToken token = visibleAcceptance_.capture->token;
        visibleAcceptance_.capture.reset();
        bufferedTabs_.swallowPlainTabs(HeldInput::drained);
        captureOnlyTabLocked(gestureID, keystroke, token);
        bufferedTabs_.canBufferRepeat = true;
        return KeystrokeEventDisposition::consumeAndEmit;
    }

    if (visibleAcceptance_.capture) {
        const auto acceptanceCapture = *visibleAcceptance_.capture;
        if (!bufferPlainTabUntilAcceptedDraftProof(capture, keystroke, acceptanceCapture)) return consumeTerminally();
        visibleAcceptance_.capture.reset();
        bufferedTabs_.swallowPlainTabs(HeldInput::drained);
        acceptanceWait_.await();
        enforceOrderedInputCapacityLocked();
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }

    if (!bufferedTabs_.swallowsPlainTabs()) {
        advanceAcceptanceEpochLocked();
        return KeystrokeEventDisposition::passThroughAndEmit;
    }

    if (bufferPlainTabRepeatIfNeeded(capture, keystroke)) {
        enforceOrderedInputCapacityLocked();
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    if (acceptancePending || visibleAcceptance_.isPhysicalSuggestionVisible || bufferedTabs_.canBufferRepeat) {
        if (!terminallyConsumeAutocompleteGestureLocked(capture, keystroke)) requestReplayUnavailableResetLocked();
    } else {
        const HoldSpec spec{.mode = ConsumedKeyboardGestureMode::hostReplay,
                            .purpose = OrderedKeyboardIntentPurpose::hostReplay,
                            .emitsSemanticKeyDown = true,
                            .invalidatesPhysicalSuggestion = true,
                            .replayTargetOnly = false};
        if (!registerAndAppendHoldLocked(capture, spec)) requestReplayUnavailableResetLocked();
    }
    enforceOrderedInputCapacityLocked();
    return KeystrokeEventDisposition::consumeWithoutEmit;
}

PointerEventDisposition RuntimeTabCaptureGate::pointerEventDisposition(const PointerEventReplay& replay,
                                                                       RuntimeInputCaptureLease captureLease) {
    GateLock lock(*this);
    if (pointerEventAfterFailOpenLocked(replay)) {
        lock.deliverPendingOnRelease();
        return PointerEventDisposition::consume;
    }
    if (!isLeaseCurrentLocked(captureLease)) {
        return PointerEventDisposition::passThrough;
    }
    if (hasPhysicalInputBarrier()) {
        gestures_.intents.push_back(OrderedInputIntent{replay});
        visibleAcceptance_.deferredCapture.reset();
        bufferedTabs_.swallowPlainTabs(HeldInput::ahead);
        acceptanceWait_.await();
        bufferedTabs_.canBufferRepeat = false;
        enforceOrderedInputCapacityLocked();
        lock.deliverPendingOnRelease();
        return PointerEventDisposition::consume;
    }
    if (replay.phase == PointerEventPhase::down || replay.phase == PointerEventPhase::scroll) {
        performCaptureResetLocked(true);
        lock.deliverPendingOnRelease();
        return PointerEventDisposition::passThrough;
    }
    return PointerEventDisposition::passThrough;
}

bool RuntimeTabCaptureGate::hasCapturedTab(const KeystrokeEvent& event) {
    GateLock lock(*this);
    const bool found = std::any_of(capturedTabs_.begin(), capturedTabs_.end(),
                                   [&](const CapturedTab& tab) { return tab.matches(event); });
    return found;
}

bool RuntimeTabCaptureGate::hasCapturedOrBufferedTab() {
    GateLock lock(*this);
    const bool found = capturedAcceptance_.has_value() || !capturedTabs_.empty() || bufferedTabs_.claimed ||
                       !bufferedTabs_.repeats.empty();
    return found;
}

bool RuntimeTabCaptureGate::hasVisibleAcceptance(std::optional<int32_t> processIdentifier) {
    if (!processIdentifier) return false;
    GateLock lock(*this);
    const bool visible = visibleAcceptance_.capture && visibleAcceptance_.targetProcessIdentifier == processIdentifier;
    return visible;
}

bool RuntimeTabCaptureGate::shouldProcessSemanticEvent(const KeystrokeEvent& event) {
    GateLock lock(*this);
    const bool wasInvalidated = gestures_.invalidatedIdentities.erase(OrderedMutationIdentity::of(event)) > 0;
    return !wasInvalidated;
}

void RuntimeTabCaptureGate::noteDeferredFrontmostMismatch() {
    GateLock lock(*this);
    visibleAcceptance_.untargetedTabs = UntargetedTabs::passedUntilTargeted;
}

}  // namespace corvaline
