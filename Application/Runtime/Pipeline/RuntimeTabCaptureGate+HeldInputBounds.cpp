// Bounds on held input. While a barrier is pending or active, recovery is blocked or a pasteboard
// lease is open, the capacity rule does not fire: a barrier handler that is missing or never
// answers, or a lease that is never finished, would otherwise hold every key typed in any app.
// So, whatever blocks it, held input fails open at `maximumHeldIntents` held intents, or after
// `stallTimeout` without progress (a delivery done, a barrier resolved, a lease finished) while
// it waits behind one of those.
//
// Failing open works like the pipeline stop: held input goes to the app as plain replay without
// semantic key-downs (and is dropped if even that fails), the barrier and any open lease are
// dropped, and a runtime reset is requested. Until that reset is resolved, or a delivery handler
// is registered again, the tap-thread operations have no opinion, so new keys are not held.

#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "Platform/Core/Concurrency/Clock.h"

#include <algorithm>

namespace corvaline {

bool RuntimeTabCaptureGate::isHeldInputStalledLocked() const {
    // A retry on its way is still held input of a failing run; revoked ghost text still on
    // screen is the barrier of a suggestion clear that has not taken effect yet.
    return (!orderedInputIntents_.empty() || !pendingOrderedDeliveryWork_.empty() || orderedDeliveryInFlight_) &&
           (pendingOrderedInputBarrierResolution_ || activeOrderedInputBarrierResolutionIdentifier_ ||
            orderedDeliveryRecoveryBlocked_ || orderedDeliveryConsecutiveFailureCount_ > 0 ||
            waitingForProtectedPasteboardLease_ ||
            (holdsRevokedPlainTabsUntilAcceptanceResolution_ && isPhysicalSuggestionVisible_));
}

void RuntimeTabCaptureGate::noteHeldInputProgressLocked() { heldInputStallStartUptime_.reset(); }

void RuntimeTabCaptureGate::enforceHeldInputBoundsLocked() {
    if (heldInputFailedOpen_) return;
    if (orderedInputIntents_.size() >= bounds_.maximumHeldIntents) {
        failOpenHeldInputLocked();
        return;
    }
    if (!isHeldInputStalledLocked()) {
        heldInputStallStartUptime_.reset();
        return;
    }
    const uint64_t now = Clock::uptimeNanoseconds();
    if (!heldInputStallStartUptime_) heldInputStallStartUptime_ = now;
    if (heldInputWatchdogScheduled_) return;
    heldInputWatchdogScheduled_ = true;
    const auto elapsed = std::chrono::nanoseconds(now - *heldInputStallStartUptime_);
    submitToDeliveryQueue([](RuntimeTabCaptureGate& gate) { gate.runHeldInputWatchdog(); },
                          std::max(bounds_.stallTimeout - elapsed, std::chrono::nanoseconds(0)));
}

void RuntimeTabCaptureGate::runHeldInputWatchdog() {
    lockGate();
    heldInputWatchdogScheduled_ = false;
    if (heldInputFailedOpen_ || !isHeldInputStalledLocked()) {
        heldInputStallStartUptime_.reset();
        unlockGate();
        return;
    }
    const uint64_t now = Clock::uptimeNanoseconds();
    if (!heldInputStallStartUptime_) heldInputStallStartUptime_ = now;
    const auto elapsed = std::chrono::nanoseconds(now - *heldInputStallStartUptime_);
    if (elapsed >= bounds_.stallTimeout) failOpenHeldInputLocked();
    // Re-arms for the rest of the timeout when progress was made meanwhile.
    finishLockedAndPerformPendingDelivery();
}

void RuntimeTabCaptureGate::failOpenHeldInputLocked() {
    heldInputFailedOpen_ = true;
    heldInputFailOpenResetIdentifier_.reset();
    heldInputStallStartUptime_.reset();
    const bool drawn = isPhysicalSuggestionVisible_;

    terminalizeKeyboardInputForBoundaryLocked();
    for (auto& [gestureID, gesture] : consumedKeyboardGestures_) {
        if (gesture.mode != ConsumedKeyboardGestureMode::discardThroughKeyUp) {
            gesture.mode = ConsumedKeyboardGestureMode::hostReplay;
        }
        gesture.emitsSemanticKeyDowns = false;
    }

    // Work a drain made but could not hand out yet is older than anything still queued.
    std::vector<OrderedDeliveryWork> work = std::move(pendingOrderedDeliveryWork_);
    pendingOrderedDeliveryWork_.clear();
    std::vector<KeyboardEventReplayDelivery> batch;
    auto appendKeyboardBatch = [&] {
        if (batch.empty()) return;
        work.push_back(makeWorkLocked(RuntimeOrderedInputDelivery::replayKeyboard(std::move(batch)), std::nullopt,
                                      std::nullopt, true));
        batch.clear();
    };
    for (auto& intent : orderedInputIntents_) {
        if (auto keyboard = intent.keyboard()) {
            keyboard->delivery.semanticKeyDownToEmit.reset();
            batch.push_back(std::move(keyboard->delivery));
        } else {
            appendKeyboardBatch();
            work.push_back(makeWorkLocked(RuntimeOrderedInputDelivery::replayPointer(*intent.pointer()), std::nullopt,
                                          std::nullopt, true));
        }
    }
    appendKeyboardBatch();
    orderedInputIntents_.clear();
    if (orderedInputDeliveryHandler_) {
        for (auto& item : work) pendingFailOpenDeliveryWork_.push_back(std::move(item));
    }

    pendingOrderedInputBarrierResolution_.reset();
    activeOrderedInputBarrierResolutionIdentifier_.reset();
    {
        std::lock_guard leaseLock(pasteboardLeaseLock_);
        protectedPasteboardLeaseIDs_.clear();
    }
    waitingForProtectedPasteboardLease_ = false;
    orderedDeliveryRecoveryBlocked_ = false;
    orderedDeliveryConsecutiveFailureCount_ = 0;

    advanceAcceptanceEpochLocked();
    dropVisibleAndDeferredCaptureLocked();
    capturedTabs_.clear();
    clearCapturedAcceptanceLocked();
    dropClaimedAndBufferedRepeatsLocked();
    canBufferPlainTabRepeat_ = false;
    shouldSwallowPlainTabsUntilCaptureStateChanges_ = drawn;
    waitingForAcceptanceResolution_ = drawn;
    holdsRevokedPlainTabsUntilAcceptanceResolution_ = drawn;
    shouldReleaseSwallowWhenCapturedTabsDrain_ = false;
    recordRuntimeResetRequestLocked(RuntimeOrderedInputResetReason::capacityExceeded);
}

std::optional<KeystrokeEventDisposition> RuntimeTabCaptureGate::continueGestureAfterFailOpenLocked(
    const KeyboardEventCapture& capture, ConsumedKeyboardGesture& gesture) {
    const bool closes = capture.replay.closesGesture;
    if (gesture.mode == ConsumedKeyboardGestureMode::discardThroughKeyUp) {
        if (closes) consumedKeyboardGestures_.erase(capture.replay.gestureID);
        return KeystrokeEventDisposition::consumeWithoutEmit;
    }
    // The rest of a gesture whose key-down went out as replay follows it through the same queue,
    // so the app never sees the key-up first.
    const KeyboardReplayDestination destination = gesture.destination;
    if (closes) consumedKeyboardGestures_.erase(capture.replay.gestureID);
    if (!orderedInputDeliveryHandler_) return KeystrokeEventDisposition::passThroughWithoutEmit;
    std::vector<KeyboardEventReplayDelivery> deliveries;
    deliveries.emplace_back(capture.replay, destination, std::nullopt, std::nullopt);
    pendingFailOpenDeliveryWork_.push_back(
        makeWorkLocked(RuntimeOrderedInputDelivery::replayKeyboard(std::move(deliveries)), std::nullopt, std::nullopt, true));
    return KeystrokeEventDisposition::consumeWithoutEmit;
}

void RuntimeTabCaptureGate::performFailOpenDelivery(std::vector<OrderedDeliveryWork> work) {
    for (auto& item : work) {
        auto delivery = item.delivery.withoutSemanticKeyDowns();
        if (!delivery) continue;
        std::shared_ptr<EventPostReplayAuthorization> authorization;
        if (item.authorizationProvider && *item.authorizationProvider) authorization = (*item.authorizationProvider)();
        lockGate();
        if (item.handler && *item.handler) {
            CallOutScope callOut(this);
            // What cannot be replayed now is dropped: holding it again is what failing open ends.
            (void)(*item.handler)(*delivery, authorization);
        }
        unlockGate();
    }
}

}  // namespace corvaline
