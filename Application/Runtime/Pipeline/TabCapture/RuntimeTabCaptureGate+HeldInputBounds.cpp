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

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"
#include "Platform/Core/Concurrency/Clock.h"

#include <unordered_set>

namespace corvaline {

namespace tabcapture {

namespace {

using AcceptanceWait = AcceptanceResolutionWait::State;
using HeldInput = BufferedTabs::HeldInput;

// The gestures of held plain Tabs to the target, found before a boundary strips their key-downs.
std::unordered_set<KeyboardGestureID> heldPlainTabGestures(const GateState& state) {
    std::unordered_set<KeyboardGestureID> gestures;
    const auto note = [&](const KeyboardEventReplayDelivery& delivery) {
        if (delivery.semanticKeyDownToEmit && state.visible.isPlainTabToTarget(*delivery.semanticKeyDownToEmit)) {
            gestures.insert(delivery.replay.gestureID);
        }
    };
    for (const auto& item : state.delivery.pendingWork()) {
        if (auto keyboard = item.delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
            for (const auto& entry : keyboard->deliveries) note(entry);
        }
    }
    for (const auto& intent : state.gestures.intents()) {
        if (auto keyboard = intent.keyboard()) note(keyboard->delivery);
    }
    return gestures;
}

bool appendToHeldInputHandBack(GateState& state, const KeyboardEventCapture& capture,
                               std::optional<KeyboardReplayDestination> destination) {
    using ReplayTarget = VisibleAcceptance::ReplayTarget;
    if (!destination) {
        destination =
            state.visible.replayDestination(capture, capture.semanticKeyDown ? ReplayTarget::firstPresent : ReplayTarget::replayAlone);
    }
    if (!destination) return false;
    const auto generation =
        capture.semanticKeyDown ? capture.semanticKeyDown->hostTextMutationGeneration : std::optional<uint64_t>{};
    state.handBack.append(RuntimeOrderedInputDelivery::replayKeyboard(
        {KeyboardEventReplayDelivery(capture.replay, *destination, std::nullopt, generation)}));
    return true;
}

}  // namespace

bool GateState::isHeldInputStalled() const {
    // A retry on its way is still held input of a failing run; revoked ghost text still on
    // screen is the barrier of a suggestion clear that has not taken effect yet.
    return (gestures.hasHeldInput() || delivery.isBusy()) &&
           (registration.isResolvingBarrier() || delivery.isRecovering() || inFlight.awaitsPasteboardLease() ||
            (wait.holdsRevokedPlainTabs() && visible.isSuggestionDrawn()));
}

std::optional<std::chrono::nanoseconds> GateState::enforceHeldInputBounds() {
    if (failOpen.isFailedOpen()) return std::nullopt;
    if (gestures.heldCount() >= bounds_.maximumHeldIntents) {
        failOpenHeldInput();
        return std::nullopt;
    }
    if (!isHeldInputStalled()) {
        stallWatch.noteProgress();
        return std::nullopt;
    }
    return stallWatch.watch(Clock::uptimeNanoseconds(), bounds_.stallTimeout);
}

void GateState::failOpenHeldInput() {
    failOpen.failOpen();
    stallWatch.noteProgress();
    const bool drawn = visible.isSuggestionDrawn();
    const auto acceptingTabs = drawn ? heldPlainTabGestures(*this) : std::unordered_set<KeyboardGestureID>{};

    terminalizeKeyboardInputForBoundary();
    gestures.replayGesturesAfterFailOpen(acceptingTabs);

    // Work a drain made but could not hand out yet is older than anything still held; a
    // hand-back still on its way from an earlier failing open is older than both.
    handBack.begin(Clock::uptimeNanoseconds());
    for (const auto& item : delivery.takeForHandBack()) {
        const auto& current = registration.currentDelivery(item);
        mutations.forgetInvalidatedIdentitiesOf(item.delivery);
        handBack.append(current, acceptingTabs);
    }
    for (const auto& intent : gestures.takeAll()) {
        if (auto keyboard = intent.keyboard()) {
            handBack.append(RuntimeOrderedInputDelivery::replayKeyboard({keyboard->delivery}), acceptingTabs);
        } else {
            handBack.append(RuntimeOrderedInputDelivery::replayPointer(*intent.pointer()));
        }
    }

    registration.dropResolutions();
    pasteboardLeases_.finishAll();
    inFlight.endPasteboardLease();

    advanceAcceptanceEpoch();
    visible.dropCaptures();
    captured.clear();
    buffered.dropRepeats();
    buffered.swallowPlainTabsIf(drawn, HeldInput::drained);
    wait.set(drawn ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
    registration.requestRuntimeReset(RuntimeOrderedInputResetReason::capacityExceeded);
}

bool GateState::isHandingBack() const { return handBack.isMoving(Clock::uptimeNanoseconds(), bounds_.stallTimeout); }

std::optional<KeystrokeEventDisposition> GateState::keyboardEventAfterFailOpen(const KeyboardEventCapture& capture) {
    const bool handingBack = isHandingBack();
    if (auto gesture = gestures.endGestureAfterFailOpen(capture)) {
        if (gesture->mode == ConsumedKeyboardGestureMode::discardThroughKeyUp) {
            return KeystrokeEventDisposition::consumeWithoutEmit;
        }
        // The rest of a gesture whose key-down went out as replay follows it: behind the
        // hand-back while that is on its way, straight to the app once it has been delivered.
        if (handingBack && appendToHeldInputHandBack(*this, capture, gesture->destination)) {
            return KeystrokeEventDisposition::consumeWithoutEmit;
        }
        return KeystrokeEventDisposition::passThroughWithoutEmit;
    }

    if (capture.semanticKeyDown && visible.isSuggestionDrawn() && visible.isPlainTabToTarget(*capture.semanticKeyDown)) {
        gestures.discardNewGestureThroughKeyUp(capture);
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }

    if (handingBack && appendToHeldInputHandBack(*this, capture, std::nullopt)) {
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    // Failed open with nothing left to hand back: the gate has no opinion.
    return std::nullopt;
}

bool GateState::pointerEventAfterFailOpen(const PointerEventReplay& replay) {
    if (!isHandingBack()) return false;
    handBack.append(RuntimeOrderedInputDelivery::replayPointer(replay));
    return true;
}

}  // namespace tabcapture

void RuntimeTabCaptureGate::runHeldInputWatchdog() {
    tabcapture::GateLock lock(*this);
    state_.stallWatch.noteWatchdogRan();
    if (state_.failOpen.isFailedOpen() || !state_.isHeldInputStalled()) {
        state_.stallWatch.noteProgress();
        return;
    }
    if (state_.stallWatch.hasStalledFor(Clock::uptimeNanoseconds(), state_.bounds().stallTimeout)) state_.failOpenHeldInput();
    // Re-arms for the rest of the timeout when progress was made meanwhile.
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::performHeldInputHandBack(std::vector<RuntimeOrderedInputDelivery> deliveries) {
    for (size_t index = 0; index < deliveries.size(); ++index) {
        std::shared_ptr<const ReplayAuthorizationProvider> provider;
        {
            tabcapture::GateLock lock(*this);
            provider = state_.registration.authorizationProvider();
        }
        std::shared_ptr<EventPostReplayAuthorization> authorization;
        if (provider && *provider) authorization = (*provider)();

        tabcapture::GateLock lock(*this);
        bool delivered = false;
        if (const auto& handler = state_.registration.deliveryHandler(); handler && *handler) {
            tabcapture::CallOutScope callOut(this);
            delivered = (*handler)(deliveries[index], authorization);
        }
        if (delivered) {
            state_.handBack.noteDelivered(Clock::uptimeNanoseconds());
            continue;
        }
        // Kept, ahead of whatever joined the hand-back meanwhile, and posted again later; without
        // a delivery handler it waits for the next one to be registered.
        state_.handBack.putBackUndelivered({deliveries.begin() + static_cast<std::ptrdiff_t>(index), deliveries.end()},
                                           Clock::uptimeNanoseconds());
        state_.handBack.noteListNotDelivered();
        if (state_.registration.hasDeliveryHandler()) {
            const int64_t failures = state_.handBack.noteFailureAndScheduleRetry();
            submitToDeliveryQueue([](RuntimeTabCaptureGate& gate) { gate.retryHeldInputHandBack(); },
                                  tabcapture::orderedDeliveryRetryDelay(failures));
        }
        lock.deliverPendingOnRelease();
        return;
    }
    tabcapture::GateLock lock(*this);
    state_.handBack.noteListDelivered();
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::retryHeldInputHandBack() {
    tabcapture::GateLock lock(*this);
    state_.handBack.noteRetryDue();
    lock.deliverPendingOnRelease();
}

}  // namespace corvaline
