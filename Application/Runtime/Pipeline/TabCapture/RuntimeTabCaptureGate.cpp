#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include <cassert>

namespace corvaline {

namespace {

// The gate whose lock the current thread holds while it runs caller code that must not call
// back (delivery handler, display mutation, invalidation tokens).
thread_local const RuntimeTabCaptureGate* gateCallingOutUnderLock = nullptr;

}  // namespace

RuntimeTabCaptureGate::CallOutScope::CallOutScope(const RuntimeTabCaptureGate* gate)
    : previous(gateCallingOutUnderLock) {
    gateCallingOutUnderLock = gate;
}

RuntimeTabCaptureGate::CallOutScope::~CallOutScope() { gateCallingOutUnderLock = previous; }

std::shared_ptr<RuntimeTabCaptureGate> RuntimeTabCaptureGate::make() { return make(HeldInputBounds{}); }

std::shared_ptr<RuntimeTabCaptureGate> RuntimeTabCaptureGate::make(HeldInputBounds bounds) {
    return std::shared_ptr<RuntimeTabCaptureGate>(new RuntimeTabCaptureGate(bounds));
}

RuntimeTabCaptureGate::RuntimeTabCaptureGate(HeldInputBounds bounds)
    : bounds_(bounds),
      orderedDeliveryQueue_(std::make_unique<SerialQueue>(std::string(orderedDeliveryQueueLabel))) {}

RuntimeTabCaptureGate::~RuntimeTabCaptureGate() = default;

RuntimeTabCaptureGate::GateLock::GateLock(RuntimeTabCaptureGate& gate) : gate_(gate) {
    assert(gateCallingOutUnderLock != &gate &&
           "code that runs under the Tab capture gate's lock must not call back into the gate");
    gate_.lock_.lock();
}

RuntimeTabCaptureGate::GateLock::~GateLock() {
    if (!deliversPending_) {
        gate_.lock_.unlock();
        return;
    }
    PendingDelivery pending = gate_.takePendingDeliveryLocked();
    gate_.lock_.unlock();
    gate_.submitPendingDelivery(std::move(pending));
}

bool RuntimeTabCaptureGate::isLeaseCurrentLocked(RuntimeInputCaptureLease lease) const {
    return registration_.isLeaseCurrent(lease) && !heldInputFailOpen_;
}

void RuntimeTabCaptureGate::performCaptureResetLocked(bool afterPointerEvent) {
    const bool drawn = visibleAcceptance_.isPhysicalSuggestionVisible;
    terminalizeKeyboardInputForBoundaryLocked();
    if (!afterPointerEvent) {
        flushQueuedTextLocked(false);
    }
    advanceAcceptanceEpochLocked();
    visibleAcceptance_.dropCaptures();
    capturedTabs_.clear();
    capturedAcceptance_.reset();
    bufferedTabs_.dropRepeats();
    if (!afterPointerEvent) {
        gestures_.mutationIdentitiesInFlight.clear();
        gestures_.prefixPreservingIdentitiesInFlight.clear();
    }
    bufferedTabs_.canBufferRepeat = false;
    acceptanceWait_.set(drawn ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
    if (drawn) {
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
    } else {
        bufferedTabs_.passPlainTabs(heldInputLocked());
    }
    visibleAcceptance_.untargetedTabs = UntargetedTabs::takenForTarget;
}

bool RuntimeTabCaptureGate::applyRevokedDisplayGuardLocked() {
    if (!visibleAcceptance_.isPhysicalSuggestionVisible || !acceptanceWait_.holdsRevokedPlainTabs()) return false;
    visibleAcceptance_.dropCaptures();
    bufferedTabs_.swallowPlainTabs(heldInputLocked());
    acceptanceWait_.await();
    bufferedTabs_.canBufferRepeat = false;
    return true;
}

RuntimeTabCaptureGate::HeldInput RuntimeTabCaptureGate::heldInputLocked() const {
    return hasOrderedInputBarrier() ? HeldInput::ahead : HeldInput::drained;
}

void RuntimeTabCaptureGate::requestReplayUnavailableResetLocked() {
    registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::replayUnavailable);
}

bool RuntimeTabCaptureGate::pasteboardLeaseIsOpenLocked() const {
    return pasteboardLeases_.isAnyOpen();
}

}  // namespace corvaline
