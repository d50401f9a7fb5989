// The main-thread side that tells the gate what a Tab would accept: the active publisher, its
// target process, the visible acceptance capture, display claims and commits, and the
// acceptance epoch with its invalidation tokens.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateLock.h"

namespace corvaline {

namespace {

using tabcapture::GateState;
using AcceptanceWait = tabcapture::AcceptanceResolutionWait::State;
using FirstRepeat = tabcapture::BufferedTabs::FirstRepeat;
using Capture = SuggestionAcceptanceCaptureContract;

bool isPublisherChecked(const GateState& state, std::optional<std::string_view> publisherID) {
    return !publisherID || state.visible.isActive(*publisherID);
}

// A capture published while something is pending: deferred, or bound to the first buffered
// repeat it is for; plain Tabs are swallowed meanwhile.
void holdBackPublishedCapture(GateState& state, const Capture& capture, bool mutationsInFlight) {
    state.visible.hide();
    state.buffered.swallowPlainTabs(state.heldInput());
    if (mutationsInFlight) {
        state.visible.defer(capture);
        state.buffered.forbidRepeats();
        return;
    }
    if (state.captured.isPending()) {
        state.visible.defer(capture);
        return;
    }
    const FirstRepeat first = state.buffered.firstRepeatAgainst(capture);
    if (!state.buffered.hasClaimed()) {
        if (first == FirstRepeat::awaitsSameToken) {
            state.buffered.bindFirst(capture);
            state.visible.dropDeferred();
            if (capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof) {
                state.wait.await();
            } else {
                state.wait.stopAwaiting();
            }
        } else {
            if (first == FirstRepeat::awaitsOtherToken) state.consumeBufferedAutocompleteIntents();
            state.wait.await();
        }
    } else if (first == FirstRepeat::awaitsSuccessor) {
        state.buffered.bindFirst(capture);
        state.visible.dropDeferred();
    } else {
        state.visible.defer(capture);
    }
    state.buffered.keepRepeatWhileRoom();
}

void publishVisibleAcceptance(GateState& state, std::optional<Capture> capture) {
    if (state.applyRevokedDisplayGuard()) return;
    state.wait.set(AcceptanceWait::none);
    const bool mutationsInFlight = state.mutations.hasInFlight();
    if (capture && (state.isAcceptancePending() || mutationsInFlight)) {
        holdBackPublishedCapture(state, *capture, mutationsInFlight);
    } else if (capture) {
        state.visible.showInPlaceOfDeferred(std::move(*capture));
        state.buffered.passPlainTabs(state.heldInput());
        state.wait.stopAwaiting();
    } else {
        state.visible.dropCaptures();
        state.buffered.passPlainTabs(state.heldInput());
        state.wait.stopAwaiting();
        state.consumeAutocompleteGestures();
        state.terminalizeKeyboardInputForBoundary();
        state.captured.clear();
        state.buffered.dropRepeats();
        state.visible.takeUntargetedTabsForTarget();
    }
    state.drainOrderedInputIfReady();
}

// False, changing nothing, when no capture of the gate's has the settled capture's token.
bool settleExactAcceptance(GateState& state, const Capture& capture) {
    if (capture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::ready) return false;
    if (!state.buffered.hasWaitingRepeat()) {
        switch (state.visible.settle(capture)) {
            case tabcapture::VisibleAcceptance::Settled::visible:
                state.wait.set(AcceptanceWait::none);
                state.buffered.passPlainTabs(state.heldInput());
                break;
            case tabcapture::VisibleAcceptance::Settled::deferred:
                break;
            case tabcapture::VisibleAcceptance::Settled::none:
                return false;
        }
    } else {
        if (state.buffered.firstRepeatAgainst(capture) != FirstRepeat::awaitsSameToken) return false;
        state.buffered.bindFirst(capture);
        state.wait.stopAwaiting();
        state.buffered.swallowPlainTabs(state.heldInput());
    }
    state.drainOrderedInputIfReady();
    return true;
}

bool canCommitDisplayForOrderedInputHead(const GateState& state) {
    if (!state.gestures.hasHeldInput()) return true;
    auto keyboard = state.gestures.front().keyboard();
    if (!keyboard || keyboard->purpose == tabcapture::OrderedKeyboardIntentPurpose::hostReplay) return false;
    if (keyboard->purpose == tabcapture::OrderedKeyboardIntentPurpose::queuedAutocompleteTab) return true;
    return state.buffered.isFirstWaitingGesture(keyboard->gestureID);
}

// The capture drawn with the display becomes what the next plain Tab accepts, unless an
// acceptance is still in flight or a buffered repeat takes it.
void installAtomicallyRenderedCapture(GateState& state, const Capture& capture) {
    state.wait.set(AcceptanceWait::none);
    if (state.captured.hasAcceptance() || state.buffered.hasClaimed()) {
        state.visible.hide();
        if (state.buffered.firstRepeatAgainst(capture) == FirstRepeat::awaitsSuccessor) {
            state.buffered.bindFirst(capture);
            state.visible.dropDeferred();
        } else {
            state.visible.defer(capture);
        }
        state.buffered.swallowPlainTabs(state.heldInput());
        state.buffered.keepRepeatWhileRoom();
        return;
    }
    if (state.buffered.hasWaitingRepeat()) {
        if (state.buffered.firstRepeatAgainst(capture) != FirstRepeat::awaitsOtherToken) {
            state.buffered.bindFirst(capture);
            state.visible.dropCaptures();
            if (capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof) {
                state.wait.await();
            } else {
                state.wait.stopAwaiting();
            }
            state.buffered.swallowPlainTabs(state.heldInput());
            state.buffered.keepRepeatWhileRoom();
            return;
        }
        state.consumeBufferedAutocompleteIntents();
    }
    state.visible.showInPlaceOfDeferred(capture);
    state.buffered.passPlainTabs(state.heldInput());
    state.buffered.forbidRepeats();
}

// Whether a display change may commit now, whatever it shows.
bool isDisplayClaimRefused(const GateState& state, const SuggestionPhysicalDisplayClaim& claim) {
    return !state.visible.isCurrent(claim) || !state.epoch.isCurrent(claim.acceptanceEpoch) ||
           state.captured.hasUnposted() || state.buffered.hasUnpostedClaim() || state.buffered.firstIsReady() ||
           state.inFlight.isPosting() || state.mutations.hasInFlight() || state.delivery.invalidatesDrawnSuggestion();
}

}  // namespace

bool RuntimeTabCaptureGate::isAcceptanceEpochCurrent(uint64_t epoch) {
    tabcapture::GateLock lock(*this);
    return state_.epoch.isCurrent(epoch);
}

std::optional<RuntimeTabCaptureGate::AcceptanceEpochCurrentnessRegistration>
RuntimeTabCaptureGate::registerAcceptanceEpochCurrentnessInvalidation(
    uint64_t expectedEpoch, std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation> invalidation) {
    if (!invalidation) return std::nullopt;
    {
        tabcapture::GateLock lock(*this);
        if (auto identifier = state_.epoch.registerInvalidation(expectedEpoch, invalidation)) {
            return AcceptanceEpochCurrentnessRegistration{.identifier = *identifier};
        }
    }
    // Stale already: fired at once, outside the lock.
    invalidation->invalidate();
    return std::nullopt;
}

void RuntimeTabCaptureGate::releaseAcceptanceEpochCurrentnessRegistration(
    AcceptanceEpochCurrentnessRegistration registration) {
    tabcapture::GateLock lock(*this);
    state_.epoch.release(registration.identifier);
}

void RuntimeTabCaptureGate::activatePublisher(std::optional<std::string> publisherID) {
    tabcapture::GateLock lock(*this);
    if (!state_.visible.activate(std::move(publisherID))) return;
    state_.clear();
    lock.deliverPendingOnRelease();
}

bool RuntimeTabCaptureGate::isPublisherActive(const std::string& publisherID) {
    tabcapture::GateLock lock(*this);
    return state_.visible.isActive(publisherID);
}

bool RuntimeTabCaptureGate::updateTarget(std::optional<int32_t> processIdentifier, const std::string& publisherID) {
    tabcapture::GateLock lock(*this);
    if (!state_.visible.isActive(publisherID)) return false;
    if (processIdentifier != state_.visible.target()) state_.performCaptureReset(GateState::CaptureReset::full);
    state_.visible.retarget(processIdentifier);
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::clearVisibleAcceptance(std::optional<RuntimeInputCaptureLease> captureLease,
                                                   std::optional<std::string> publisherID) {
    tabcapture::GateLock lock(*this);
    if ((captureLease && !state_.isLeaseCurrent(*captureLease)) || (publisherID && !state_.visible.isActive(*publisherID))) {
        return false;
    }
    state_.performCaptureReset(GateState::CaptureReset::full);
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::setVisibleAcceptanceAvailable(std::optional<SuggestionAcceptanceCaptureContract> capture,
                                                          std::optional<std::string> /*diagnosticAppBundleId*/,
                                                          std::optional<std::string_view> publisherID) {
    tabcapture::GateLock lock(*this);
    if (!isPublisherChecked(state_, publisherID)) return false;
    publishVisibleAcceptance(state_, std::move(capture));
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::settleExactPhysicalAcceptance(const SuggestionAcceptanceCaptureContract& capture,
                                                          std::optional<std::string> /*diagnosticAppBundleId*/,
                                                          std::optional<std::string_view> publisherID) {
    tabcapture::GateLock lock(*this);
    if (!isPublisherChecked(state_, publisherID) || !settleExactAcceptance(state_, capture)) return false;
    lock.deliverPendingOnRelease();
    return true;
}

bool RuntimeTabCaptureGate::requiresPhysicalDisplayDeferral() {
    tabcapture::GateLock lock(*this);
    return state_.captured.hasUnposted() || state_.buffered.hasUnpostedClaim() || state_.buffered.firstIsReady();
}

bool RuntimeTabCaptureGate::hasExactPhysicalAcceptanceOwner(const SuggestionAcceptanceToken& token,
                                                            std::optional<std::string_view> publisherID) {
    tabcapture::GateLock lock(*this);
    return isPublisherChecked(state_, publisherID) && (state_.captured.accepts(token) || state_.buffered.accepts(token));
}

SuggestionPhysicalDisplayClaim RuntimeTabCaptureGate::capturePhysicalDisplayClaim() {
    tabcapture::GateLock lock(*this);
    return state_.visible.claim(state_.epoch.current());
}

bool RuntimeTabCaptureGate::refusesEveryPhysicalDisplayChange(const std::string& publisherID) {
    tabcapture::GateLock lock(*this);
    return state_.visible.isActive(publisherID) && state_.mutations.hasInFlight();
}

SuggestionPhysicalDisplayCommitOutcome RuntimeTabCaptureGate::commitPhysicalDisplayChange(
    const SuggestionPhysicalDisplayClaim& claim, std::optional<SuggestionAcceptanceCaptureContract> nextVisibleCapture,
    const std::string& publisherID, std::optional<std::string> /*diagnosticAppBundleId*/,
    const std::function<SuggestionPhysicalDisplayMutationOutcome()>& mutation) {
    auto runMutation = [&] {
        tabcapture::CallOutScope callOut(this);
        return mutation ? mutation() : SuggestionPhysicalDisplayMutationOutcome::cancelled;
    };
    tabcapture::GateLock lock(*this);
    if (!state_.visible.isActive(publisherID)) {
        // A publisher that is not active may clear its own suggestion, never show one.
        if (nextVisibleCapture) return SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
        const auto outcome = runMutation();
        if (outcome == SuggestionPhysicalDisplayMutationOutcome::empty && state_.visible.drawingPublisher() == publisherID) {
            state_.applyPhysicalEmpty();
            state_.visible.noteDisplayChanged();
            state_.drainOrderedInputIfReady();
        }
        lock.deliverPendingOnRelease();
        return SuggestionPhysicalDisplayCommitOutcome::committed(outcome);
    }
    if (isDisplayClaimRefused(state_, claim)) return SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
    if (!canCommitDisplayForOrderedInputHead(state_)) {
        const bool holdsRevokedTabs = state_.wait.holdsRevokedPlainTabs();
        if (nextVisibleCapture) {
            return state_.visible.isSuggestionDrawn() && holdsRevokedTabs
                       ? SuggestionPhysicalDisplayCommitOutcome::requiresClearBeforeInputReplay()
                       : SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
        }
        if (!holdsRevokedTabs) return SuggestionPhysicalDisplayCommitOutcome::rejectedClaim();
    }
    const auto outcome = runMutation();
    switch (outcome) {
        case SuggestionPhysicalDisplayMutationOutcome::visible:
            if (!nextVisibleCapture) {
                return SuggestionPhysicalDisplayCommitOutcome::committed(SuggestionPhysicalDisplayMutationOutcome::cancelled);
            }
            installAtomicallyRenderedCapture(state_, *nextVisibleCapture);
            state_.visible.noteDrawn(publisherID);
            break;
        case SuggestionPhysicalDisplayMutationOutcome::empty:
            if (state_.visible.mayBeClearedBy(publisherID)) state_.applyPhysicalEmpty();
            break;
        case SuggestionPhysicalDisplayMutationOutcome::cancelled:
            lock.deliverPendingOnRelease();
            return SuggestionPhysicalDisplayCommitOutcome::committed(outcome);
    }
    state_.visible.noteDisplayChanged();
    state_.drainOrderedInputIfReady();
    lock.deliverPendingOnRelease();
    return SuggestionPhysicalDisplayCommitOutcome::committed(outcome);
}

}  // namespace corvaline
