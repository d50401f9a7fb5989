// The gate's making and its lock, and what its parts decide together: which input is held
// behind what, the capture reset, the revoked-display guard and the acceptance epoch's advance.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"

#include <cassert>

namespace corvaline {

namespace tabcapture {

namespace {

// The gate whose lock the current thread holds while it runs caller code that must not call
// back (delivery handler, display mutation, invalidation tokens).
thread_local const void* gateCallingOutUnderLock = nullptr;

}  // namespace

CallOutScope::CallOutScope(const void* gate) : previous_(gateCallingOutUnderLock) { gateCallingOutUnderLock = gate; }

CallOutScope::~CallOutScope() { gateCallingOutUnderLock = previous_; }

bool CallOutScope::isCallingOut(const void* gate) { return gateCallingOutUnderLock == gate; }

GateLock::GateLock(RuntimeTabCaptureGate& gate) : gate_(gate) {
    assert(!CallOutScope::isCallingOut(&gate) &&
           "code that runs under the Tab capture gate's lock must not call back into the gate");
    gate_.lock_.lock();
}

GateLock::~GateLock() {
    if (!deliversPending_) {
        gate_.lock_.unlock();
        return;
    }
    if (auto watchdogDelay = gate_.state_.enforceHeldInputBounds()) {
        gate_.submitToDeliveryQueue([](RuntimeTabCaptureGate& gate) { gate.runHeldInputWatchdog(); }, *watchdogDelay);
    }
    PendingDelivery pending = gate_.state_.takePendingDelivery();
    gate_.lock_.unlock();
    gate_.submitPendingDelivery(std::move(pending));
}

GateState::GateState(HeldInputBounds bounds, PasteboardLeaseTable& pasteboardLeases, const void* gate)
    : bounds_(bounds), pasteboardLeases_(pasteboardLeases), gate_(gate) {}

bool GateState::isLeaseCurrent(RuntimeInputCaptureLease lease) const {
    return registration.isLeaseCurrent(lease) && !failOpen.isFailedOpen();
}

bool GateState::hasUnpostedAcceptancePhysicalBarrier() const { return captured.hasUnposted() || buffered.hasUnposted(); }

bool GateState::hasPhysicalInputBarrier() const {
    return hasUnpostedAcceptancePhysicalBarrier() || inFlight.isPosting() || gestures.hasHeldInput() ||
           delivery.isInFlight() || delivery.isRecoveryBlocked() || registration.isResolvingBarrier() ||
           inFlight.awaitsPasteboardLease();
}

bool GateState::hasOrderedInputBarrier() const {
    return isAcceptancePending() || mutations.hasInFlight() || hasPhysicalInputBarrier();
}

BufferedTabs::HeldInput GateState::heldInput() const {
    return hasOrderedInputBarrier() ? BufferedTabs::HeldInput::ahead : BufferedTabs::HeldInput::drained;
}

void GateState::advanceAcceptanceEpoch() {
    auto invalidations = epoch.advance();
    if (invalidations.empty()) return;
    CallOutScope callOut(gate_);
    for (auto& [identifier, invalidation] : invalidations) invalidation->invalidate();
}

void GateState::performCaptureReset(CaptureReset reset) {
    const bool drawn = visible.isSuggestionDrawn();
    terminalizeKeyboardInputForBoundary();
    if (reset == CaptureReset::full) flushQueuedText(TextFlush::withoutEmission);
    advanceAcceptanceEpoch();
    visible.dropCaptures();
    captured.clear();
    buffered.dropRepeats();
    if (reset == CaptureReset::full) mutations.clearInFlight();
    wait.set(drawn ? AcceptanceResolutionWait::State::awaitedHoldingRevokedTabs : AcceptanceResolutionWait::State::none);
    buffered.swallowPlainTabsIf(drawn, heldInput());
    visible.takeUntargetedTabsForTarget();
}

bool GateState::applyRevokedDisplayGuard() {
    if (!visible.isSuggestionDrawn() || !wait.holdsRevokedPlainTabs()) return false;
    visible.dropCaptures();
    buffered.swallowPlainTabs(heldInput());
    wait.await();
    buffered.forbidRepeats();
    return true;
}

}  // namespace tabcapture

std::shared_ptr<RuntimeTabCaptureGate> RuntimeTabCaptureGate::make(HeldInputBounds bounds) {
    return std::shared_ptr<RuntimeTabCaptureGate>(new RuntimeTabCaptureGate(bounds));
}

RuntimeTabCaptureGate::RuntimeTabCaptureGate(HeldInputBounds bounds)
    : orderedDeliveryQueue_(std::make_unique<SerialQueue>(std::string(orderedDeliveryQueueLabel))),
      state_(bounds, pasteboardLeases_, this) {}

}  // namespace corvaline
