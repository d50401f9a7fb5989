// Tab presses kept as buffered repeats (a Tab that waits for the accepted-draft proof of the
// visible capture, and a Tab pressed again while plain Tabs are swallowed), their acceptance by
// the runtime adapter in order, and the session's reports that the visible suggestion is about
// to change, during which plain Tabs are swallowed.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"

namespace corvaline {

namespace {

using tabcapture::GateState;
using AcceptanceWait = tabcapture::AcceptanceResolutionWait::State;
using FirstRepeat = tabcapture::BufferedTabs::FirstRepeat;
using HeldInput = tabcapture::BufferedTabs::HeldInput;
using Capture = SuggestionAcceptanceCaptureContract;

// After a claimed repeat: the next capture (or none) goes to the first waiting repeat it binds,
// or becomes visible.
void showNextAfterClaimedRepeat(GateState& state, const std::optional<Capture>& next) {
    state.visible.dropDeferred();
    if (state.buffered.hasWaitingRepeat()) {
        if (next && state.buffered.firstRepeatAgainst(*next) == FirstRepeat::awaitsOtherToken) {
            state.consumeBufferedAutocompleteIntents();
            state.visible.show(next);
            state.buffered.passPlainTabs(state.heldInput());
        } else {
            if (next) state.buffered.bindFirst(*next);
            state.visible.hide();
            state.buffered.swallowPlainTabs(state.heldInput());
            state.buffered.allowRepeatAheadOfHeldInput();
        }
    } else {
        state.visible.show(next);
        state.buffered.swallowPlainTabsIf(!next && state.wait.isAwaited(), state.heldInput());
        state.buffered.allowRepeatWhileSwallowingAheadOfHeldInput();
    }
    state.drainOrderedInputIfReady();
}

// The claimed repeat under the current epoch `acceptanceEpoch` ended: the capture to show next,
// or none; consumed or requeued to wait for `retainedToken`.
std::optional<Capture> settleFinishedRepeat(GateState& state, RuntimeBufferedPlainTabRepeat repeat, bool wasPosted,
                                            bool requeue, const std::optional<SuggestionAcceptanceToken>& retainedToken) {
    if (!requeue) {
        if (wasPosted) return state.visible.deferredCapture();
        state.consumeBufferedAutocompleteIntents();
        return std::nullopt;
    }
    std::optional<SuggestionAcceptanceToken> awaited = retainedToken ? retainedToken : repeat.acceptanceToken();
    if (awaited) {
        repeat.target = RuntimeBufferedPlainTabTarget::exact(
            Capture{.token = *awaited, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof});
        state.buffered.requeue(std::move(repeat));
        state.wait.await();
    } else if (!wasPosted) {
        state.consumeBufferedAutocompleteIntents();
    }
    return wasPosted ? state.visible.deferredCapture() : std::nullopt;
}

void swallowUntilCaptureStateChanges(GateState& state) {
    if (state.applyRevokedDisplayGuard()) return;
    state.visible.dropDeferred();
    state.buffered.swallowPlainTabsIf(!state.visible.capture(), HeldInput::drained);
    state.wait.set(AcceptanceWait::awaited);
}

void prepareReplacementAndSwallow(GateState& state) {
    if (state.applyRevokedDisplayGuard()) return;
    const bool busy = state.isAcceptancePending();
    if (!state.visible.capture() && !busy) {
        state.advanceAcceptanceEpoch();
        state.visible.dropDeferred();
    }
    state.buffered.swallowPlainTabsIf(busy, state.heldInput());
    state.wait.set(AcceptanceWait::awaited);
    if (!busy) {
        state.buffered.dropRepeats();
    } else if (state.hasOrderedInputBarrier()) {
        state.buffered.forbidRepeats();
    } else {
        state.buffered.keepRepeatWhileRoom();
    }
}

void revokeAndSwallow(GateState& state) {
    if (state.applyRevokedDisplayGuard()) return;
    // Captured Tabs and an acceptance in flight are left to finish or fail on their own.
    state.terminalizeKeyboardInputForBoundary();
    state.advanceAcceptanceEpoch();
    state.visible.dropCaptures();
    state.buffered.dropRepeats();
    state.buffered.swallowPlainTabs(state.heldInput());
    state.wait.set(AcceptanceWait::awaitedHoldingRevokedTabs);
    state.drainOrderedInputIfReady();
}

}  // namespace

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::peekReadyBufferedPlainTabRepeat() {
    tabcapture::GateLock lock(*this);
    return state_.buffered.peekReady();
}

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::claimReadyBufferedPlainTabRepeat() {
    tabcapture::GateLock lock(*this);
    return state_.buffered.claimReady();
}

void RuntimeTabCaptureGate::finishClaimedBufferedPlainTabRepeat(uint64_t acceptanceEpoch, bool requeue,
                                                                std::optional<SuggestionAcceptanceToken> retainedToken) {
    tabcapture::GateLock lock(*this);
    // Every way out hands on what it changed.
    lock.deliverPendingOnRelease();
    auto finished = state_.buffered.finishClaimed(acceptanceEpoch);
    if (!finished) return;
    const bool wasPosted = finished->isPosted();
    RuntimeBufferedPlainTabRepeat repeat = std::move(finished->repeat);
    // An unposted acceptance resolves the Tab's gesture here; a requeued copy then has none.
    if (!wasPosted && repeat.hostReplayGestureID) {
        state_.gestures.resolveAsAccepted(*repeat.hostReplayGestureID);
        repeat.hostReplayGestureID.reset();
    }
    if (!state_.epoch.isCurrent(acceptanceEpoch)) {
        state_.drainOrderedInputIfReady();
        return;
    }
    const auto next = settleFinishedRepeat(state_, std::move(repeat), wasPosted, requeue, retainedToken);
    showNextAfterClaimedRepeat(state_, next);
}

void RuntimeTabCaptureGate::clearBufferedPlainTabRepeats() {
    tabcapture::GateLock lock(*this);
    state_.consumeBufferedAutocompleteIntents();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
}

bool RuntimeTabCaptureGate::hasBufferedPlainTabRepeat() {
    tabcapture::GateLock lock(*this);
    return state_.buffered.hasWaitingRepeat();
}

void RuntimeTabCaptureGate::allowBufferedPlainTabRepeatWhileSwallowing() {
    tabcapture::GateLock lock(*this);
    state_.buffered.allowRepeatWhileSwallowing();
}

bool RuntimeTabCaptureGate::swallowPlainTabsUntilCaptureStateChanges(std::optional<std::string_view> publisherID) {
    tabcapture::GateLock lock(*this);
    if (publisherID && !state_.visible.isActive(*publisherID)) return false;
    swallowUntilCaptureStateChanges(state_);
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::prepareReplacementAndSwallowPlainTabs(std::optional<std::string_view> publisherID) {
    tabcapture::GateLock lock(*this);
    if (publisherID && !state_.visible.isActive(*publisherID)) return false;
    prepareReplacementAndSwallow(state_);
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::revokeVisibleAcceptanceAndSwallowPlainTabs(std::optional<std::string_view> publisherID) {
    tabcapture::GateLock lock(*this);
    if (publisherID && !state_.visible.isActive(*publisherID)) return false;
    revokeAndSwallow(state_);
    lock.deliverPendingOnRelease();
    return true;
}

}  // namespace corvaline
