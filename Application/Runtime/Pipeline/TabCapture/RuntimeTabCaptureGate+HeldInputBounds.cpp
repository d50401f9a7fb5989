// Bounds on held input. While a barrier is pending or active, recovery is blocked or a pasteboard
// lease is open, the capacity rule does not fire: a barrier handler that is missing or never
// answers, or a lease that is never finished, would otherwise hold every key typed in any app.
// So, whatever blocks it, held input fails open at `maximumHeldIntents` held intents, or after
// `stallTimeout` without progress (a delivery done, a barrier resolved, a lease finished) while
// it waits behind one of those.
//
// Failing open works like the pipeline stop: held input is handed back to the app as plain replay
// without semantic key-downs, the barrier and any open lease are dropped, and a runtime reset is
// requested. Until that reset is resolved, or a delivery handler is registered again, the
// tap-thread operations have no opinion, so new keys are not held.
//
// The hand-back keeps the order typed. It goes out on the delivery queue without waiting for the
// reset, one list at a time; whatever arrives on the tap while it is on its way joins its end
// instead of passing, so no later key reaches the app before a held one. A replay that fails
// stays at the front and is posted again with the delivery back-off; without a delivery handler
// the hand-back waits for the next one. Nothing of it is dropped. Only when the hand-back itself
// makes no progress for `stallTimeout` do later keys pass
// again while it keeps being retried: a replay that cannot be done must not hold the keyboard.
//
// A plain Tab to the target while the withdrawn ghost text is still drawn is a press meant to
// accept it: it is swallowed with the rest of its gesture, as the swallow rule does at any other
// time, and never reaches the app as a Tab. That holds for one already held when failing open
// too: the hand-back leaves it out, and its key-up, still to come, is discarded.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Concurrency/Clock.h"

#include <algorithm>

namespace corvaline {

std::chrono::nanoseconds RuntimeTabCaptureGate::orderedDeliveryRetryDelay(int64_t consecutiveFailures) {
    const int64_t exponent = std::min<int64_t>(std::max<int64_t>(consecutiveFailures - 1, 0), 5);
    return std::chrono::milliseconds(std::min<int64_t>(100 * (int64_t{1} << exponent), 2000));
}

bool RuntimeTabCaptureGate::isHeldInputStalledLocked() const {
    // A retry on its way is still held input of a failing run; revoked ghost text still on
    // screen is the barrier of a suggestion clear that has not taken effect yet.
    return (!gestures_.intents.empty() || !orderedDelivery_.pendingWork.empty() ||
            orderedDelivery_.isInFlight()) &&
           (registration_.isResolvingBarrier() ||
            orderedDelivery_.recoveryBlocked || orderedDelivery_.consecutiveFailureCount > 0 ||
            acceptanceInFlight_.awaitsPasteboardLease() ||
            (acceptanceWait_.holdsRevokedPlainTabs() && visibleAcceptance_.isPhysicalSuggestionVisible));
}

void RuntimeTabCaptureGate::enforceHeldInputBoundsLocked() {
    if (heldInputFailOpen_.has_value()) return;
    if (gestures_.intents.size() >= bounds_.maximumHeldIntents) {
        failOpenHeldInputLocked();
        return;
    }
    if (!isHeldInputStalledLocked()) {
        heldInputStallWatch_.startUptime.reset();
        return;
    }
    const uint64_t now = Clock::uptimeNanoseconds();
    if (!heldInputStallWatch_.startUptime) heldInputStallWatch_.startUptime = now;
    if (heldInputStallWatch_.watchdogScheduled) return;
    heldInputStallWatch_.watchdogScheduled = true;
    const auto elapsed = std::chrono::nanoseconds(now - *heldInputStallWatch_.startUptime);
    submitToDeliveryQueue([](RuntimeTabCaptureGate& gate) { gate.runHeldInputWatchdog(); },
                          std::max(bounds_.stallTimeout - elapsed, std::chrono::nanoseconds(0)));
}

void RuntimeTabCaptureGate::runHeldInputWatchdog() {
    GateLock lock(*this);
    heldInputStallWatch_.watchdogScheduled = false;
    if (heldInputFailOpen_.has_value() || !isHeldInputStalledLocked()) {
        heldInputStallWatch_.startUptime.reset();
        return;
    }
    const uint64_t now = Clock::uptimeNanoseconds();
    if (!heldInputStallWatch_.startUptime) heldInputStallWatch_.startUptime = now;
    const auto elapsed = std::chrono::nanoseconds(now - *heldInputStallWatch_.startUptime);
    if (elapsed >= bounds_.stallTimeout) failOpenHeldInputLocked();
    // Re-arms for the rest of the timeout when progress was made meanwhile.
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::failOpenHeldInputLocked() {
    heldInputFailOpen_ = HeldInputFailOpen{};
    heldInputStallWatch_.startUptime.reset();
    const bool drawn = visibleAcceptance_.isPhysicalSuggestionVisible;
    const auto acceptingTabs = drawn ? heldPlainTabGesturesLocked() : std::unordered_set<KeyboardGestureID>{};

    terminalizeKeyboardInputForBoundaryLocked();
    for (auto entry = gestures_.consumedGestures.begin(); entry != gestures_.consumedGestures.end();) {
        auto& gesture = entry->second;
        if (acceptingTabs.contains(entry->first)) {
            if (gesture.isClosed) {
                entry = gestures_.consumedGestures.erase(entry);
                continue;
            }
            gesture.mode = ConsumedKeyboardGestureMode::discardThroughKeyUp;
        } else if (gesture.mode != ConsumedKeyboardGestureMode::discardThroughKeyUp) {
            gesture.mode = ConsumedKeyboardGestureMode::hostReplay;
        }
        gesture.emitsSemanticKeyDowns = false;
        ++entry;
    }

    // Work a drain made but could not hand out yet is older than anything still queued; a
    // hand-back still on its way from an earlier failing open is older than both.
    heldInputHandBack_.begin(Clock::uptimeNanoseconds());
    for (const auto& item : orderedDelivery_.pendingWork) {
        const auto& delivery = item.semanticGeneration == registration_.semanticGeneration() || !item.terminalFallback
                                   ? item.delivery
                                   : *item.terminalFallback;
        gestures_.forgetInvalidatedIdentitiesOf(item.delivery);
        heldInputHandBack_.append(delivery, acceptingTabs);
    }
    orderedDelivery_.pendingWork.clear();
    for (const auto& intent : gestures_.intents) {
        if (auto keyboard = intent.keyboard()) {
            heldInputHandBack_.append(RuntimeOrderedInputDelivery::replayKeyboard({keyboard->delivery}), acceptingTabs);
        } else {
            heldInputHandBack_.append(RuntimeOrderedInputDelivery::replayPointer(*intent.pointer()));
        }
    }
    gestures_.intents.clear();

    registration_.dropResolutions();
    pasteboardLeases_.finishAll();
    acceptanceInFlight_.pasteboardLease = AcceptanceInFlight::PasteboardLease::none;
    orderedDelivery_.recoveryBlocked = false;
    orderedDelivery_.consecutiveFailureCount = 0;

    advanceAcceptanceEpochLocked();
    visibleAcceptance_.dropCaptures();
    capturedTabs_.clear();
    capturedAcceptance_.reset();
    bufferedTabs_.dropRepeats();
    bufferedTabs_.canBufferRepeat = false;
    if (drawn) {
        bufferedTabs_.swallowPlainTabs(HeldInput::drained);
    } else {
        bufferedTabs_.passPlainTabs(HeldInput::drained);
    }
    acceptanceWait_.set(drawn ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
    registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::capacityExceeded);
}

std::unordered_set<KeyboardGestureID> RuntimeTabCaptureGate::heldPlainTabGesturesLocked() const {
    std::unordered_set<KeyboardGestureID> gestures;
    const auto note = [&](const KeyboardEventReplayDelivery& delivery) REQUIRES(lock_) {
        if (delivery.semanticKeyDownToEmit && isPlainTabToTargetLocked(*delivery.semanticKeyDownToEmit)) {
            gestures.insert(delivery.replay.gestureID);
        }
    };
    for (const auto& item : orderedDelivery_.pendingWork) {
        if (auto keyboard = item.delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
            for (const auto& entry : keyboard->deliveries) note(entry);
        }
    }
    for (const auto& intent : gestures_.intents) {
        if (auto keyboard = intent.keyboard()) note(keyboard->delivery);
    }
    return gestures;
}

bool RuntimeTabCaptureGate::appendToHeldInputHandBackLocked(const KeyboardEventCapture& capture,
                                                            std::optional<KeyboardReplayDestination> destination) {
    if (!destination) destination = replayDestinationLocked(capture, !capture.semanticKeyDown);
    if (!destination) return false;
    const auto generation =
        capture.semanticKeyDown ? capture.semanticKeyDown->hostTextMutationGeneration : std::optional<uint64_t>{};
    heldInputHandBack_.append(RuntimeOrderedInputDelivery::replayKeyboard(
        {KeyboardEventReplayDelivery(capture.replay, *destination, std::nullopt, generation)}));
    return true;
}

std::optional<KeystrokeEventDisposition> RuntimeTabCaptureGate::keyboardEventAfterFailOpenLocked(
    const KeyboardEventCapture& capture) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    const bool closes = capture.replay.closesGesture;
    const bool handingBack = heldInputHandBack_.isMoving(Clock::uptimeNanoseconds(), bounds_.stallTimeout);

    if (auto entry = gestures_.consumedGestures.find(gestureID); entry != gestures_.consumedGestures.end()) {
        const ConsumedKeyboardGesture gesture = entry->second;
        if (closes) gestures_.consumedGestures.erase(entry);
        if (gesture.mode == ConsumedKeyboardGestureMode::discardThroughKeyUp) {
            return KeystrokeEventDisposition::consumeWithoutEmit;
        }
        // The rest of a gesture whose key-down went out as replay follows it: behind the
        // hand-back while that is on its way, straight to the app once it has been delivered.
        if (handingBack && appendToHeldInputHandBackLocked(capture, gesture.destination)) {
            return KeystrokeEventDisposition::consumeWithoutEmit;
        }
        return KeystrokeEventDisposition::passThroughWithoutEmit;
    }

    if (capture.semanticKeyDown && visibleAcceptance_.isPhysicalSuggestionVisible && isPlainTabToTargetLocked(*capture.semanticKeyDown)) {
        discardNewGestureThroughKeyUpLocked(capture);
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }

    if (handingBack && appendToHeldInputHandBackLocked(capture, std::nullopt)) {
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    // Failed open with nothing left to hand back: the gate has no opinion.
    return std::nullopt;
}

bool RuntimeTabCaptureGate::pointerEventAfterFailOpenLocked(const PointerEventReplay& replay) {
    if (!heldInputHandBack_.isMoving(Clock::uptimeNanoseconds(), bounds_.stallTimeout)) return false;
    heldInputHandBack_.append(RuntimeOrderedInputDelivery::replayPointer(replay));
    return true;
}

void RuntimeTabCaptureGate::performHeldInputHandBack(std::vector<RuntimeOrderedInputDelivery> deliveries) {
    for (size_t index = 0; index < deliveries.size(); ++index) {
        std::shared_ptr<const ReplayAuthorizationProvider> provider;
        {
            GateLock lock(*this);
            provider = registration_.authorizationProvider();
        }
        std::shared_ptr<EventPostReplayAuthorization> authorization;
        if (provider && *provider) authorization = (*provider)();

        GateLock lock(*this);
        bool delivered = false;
        if (const auto& handler = registration_.deliveryHandler(); handler && *handler) {
            CallOutScope callOut(this);
            delivered = (*handler)(deliveries[index], authorization);
        }
        if (delivered) {
            heldInputHandBack_.noteDelivered(Clock::uptimeNanoseconds());
            continue;
        }
        // Kept, ahead of whatever joined the hand-back meanwhile, and posted again later; without
        // a delivery handler it waits for the next one to be registered.
        heldInputHandBack_.putBackUndelivered({deliveries.begin() + static_cast<std::ptrdiff_t>(index), deliveries.end()},
                                              Clock::uptimeNanoseconds());
        heldInputHandBack_.noteListNotDelivered();
        if (registration_.hasDeliveryHandler()) {
            const int64_t failures = heldInputHandBack_.noteFailureAndScheduleRetry();
            submitToDeliveryQueue([](RuntimeTabCaptureGate& gate) { gate.retryHeldInputHandBack(); },
                                  orderedDeliveryRetryDelay(failures));
        }
        lock.deliverPendingOnRelease();
        return;
    }
    GateLock lock(*this);
    heldInputHandBack_.noteListDelivered();
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::retryHeldInputHandBack() {
    GateLock lock(*this);
    heldInputHandBack_.noteRetryDue();
    lock.deliverPendingOnRelease();
}

}  // namespace corvaline
