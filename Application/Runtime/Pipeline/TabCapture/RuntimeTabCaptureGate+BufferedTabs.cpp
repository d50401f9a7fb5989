// Tab presses kept as buffered repeats by the Tab decision and the drain (a Tab that waits for
// the accepted-draft proof of the visible capture, and a Tab pressed again while plain Tabs are
// swallowed), their acceptance by the runtime adapter in order, and the session's reports that
// the visible suggestion is about to change, during which plain Tabs are swallowed.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

namespace corvaline {

bool RuntimeTabCaptureGate::bufferPlainTabUntilAcceptedDraftProof(
    const KeyboardEventCapture& capture, const KeystrokeEvent& event,
    const SuggestionAcceptanceCaptureContract& acceptanceCapture) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (acceptanceCapture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof ||
        event.isAutorepeat || !bufferedTabs_.hasRepeatRoom() || gestures_.consumedGestures.contains(gestureID) ||
        !visibleAcceptance_.targetProcessIdentifier) {
        return false;
    }
    auto destination = replayDestinationLocked(capture, false);
    if (!destination) return false;
    gestures_.consumedGestures.insert_or_assign(
        gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                           .mode = ConsumedKeyboardGestureMode::pendingAutocomplete,
                                           .emitsSemanticKeyDowns = true,
                                           .invalidatesPhysicalSuggestion = false,
                                           .isClosed = false});
    gestures_.intents.push_back(OrderedInputIntent{OrderedKeyboardIntent{
        .gestureID = gestureID,
        .delivery = KeyboardEventReplayDelivery(capture.replay, *destination, std::nullopt, event.hostTextMutationGeneration),
        .purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete,
        .invalidatesPhysicalSuggestion = false}});
    RuntimeBufferedPlainTabRepeat repeat(event, gestureID, acceptanceEpoch_.current());
    repeat.target = RuntimeBufferedPlainTabTarget::exact(acceptanceCapture);
    bufferedTabs_.repeats.push_back(std::move(repeat));
    bufferedTabs_.canBufferRepeat = bufferedTabs_.hasRepeatRoom();
    return true;
}

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::bufferPlainTabRepeatIfNeeded(
    const KeyboardEventCapture& capture, const KeystrokeEvent& event) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    const size_t repeats = bufferedTabs_.repeats.size() + (bufferedTabs_.claimed ? 1 : 0);
    if (!bufferedTabs_.canBufferRepeat || event.isAutorepeat || bufferedTabs_.isBehindHeldInput() ||
        repeats > 1 || gestures_.consumedGestures.contains(gestureID)) {
        return std::nullopt;
    }
    auto destination = replayDestinationLocked(capture, false);
    if (!destination) return std::nullopt;
    gestures_.consumedGestures.insert_or_assign(
        gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                           .mode = ConsumedKeyboardGestureMode::pendingAutocomplete,
                                           .emitsSemanticKeyDowns = true,
                                           .invalidatesPhysicalSuggestion = false,
                                           .isClosed = false});
    gestures_.intents.push_back(OrderedInputIntent{OrderedKeyboardIntent{
        .gestureID = gestureID,
        .delivery = KeyboardEventReplayDelivery(capture.replay, *destination, event, event.hostTextMutationGeneration),
        .purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete,
        .invalidatesPhysicalSuggestion = false}});
    RuntimeBufferedPlainTabRepeat repeat(event, gestureID, acceptanceEpoch_.current());
    bufferedTabs_.repeats.push_back(repeat);
    bufferedTabs_.canBufferRepeat = bufferedTabs_.hasRepeatRoom();
    return repeat;
}

bool RuntimeTabCaptureGate::deferQueuedAutocompleteTabUntilAcceptedDraftProofLocked(
    const OrderedKeyboardIntent& intent, const KeystrokeEvent& event,
    const SuggestionAcceptanceCaptureContract& acceptanceCapture) {
    if (acceptanceCapture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof ||
        event.isAutorepeat || bufferedTabs_.claimed || !bufferedTabs_.repeats.empty() ||
        !gestures_.consumedGestures.contains(intent.gestureID)) {
        return false;
    }
    markGesturePendingAfterSemanticEmissionLocked(intent.gestureID);
    RuntimeBufferedPlainTabRepeat repeat(event, intent.gestureID, acceptanceEpoch_.current());
    repeat.target = RuntimeBufferedPlainTabTarget::exact(acceptanceCapture);
    bufferedTabs_.repeats.push_back(std::move(repeat));
    visibleAcceptance_.capture.reset();
    bufferedTabs_.swallowPlainTabs(HeldInput::drained);
    acceptanceWait_.await();
    bufferedTabs_.canBufferRepeat = bufferedTabs_.hasRepeatRoom();
    return true;
}

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::peekReadyBufferedPlainTabRepeat() {
    GateLock lock(*this);
    std::optional<RuntimeBufferedPlainTabRepeat> ready;
    if (firstBufferedRepeatIsReadyLocked()) ready = bufferedTabs_.repeats.front();
    return ready;
}

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::claimReadyBufferedPlainTabRepeat() {
    GateLock lock(*this);
    if (!firstBufferedRepeatIsReadyLocked()) {
        bufferedTabs_.canBufferRepeat = false;
        return std::nullopt;
    }
    RuntimeBufferedPlainTabRepeat claimed = bufferedTabs_.repeats.front();
    bufferedTabs_.repeats.erase(bufferedTabs_.repeats.begin());
    bufferedTabs_.claimed = ClaimedTabRepeat{.repeat = claimed};
    bufferedTabs_.canBufferRepeat = bufferedTabs_.swallowsPlainTabs() &&
                                    !bufferedTabs_.isBehindHeldInput() && bufferedTabs_.repeats.empty();
    return claimed;
}

bool RuntimeTabCaptureGate::firstBufferedRepeatIsReadyLocked() const {
    if (bufferedTabs_.claimed || bufferedTabs_.repeats.empty()) return false;
    auto exact = bufferedTabs_.repeats.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
    return exact && exact->capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready;
}

void RuntimeTabCaptureGate::finishClaimedBufferedPlainTabRepeat(uint64_t acceptanceEpoch, bool requeue,
                                                                std::optional<SuggestionAcceptanceToken> retainedToken) {
    GateLock lock(*this);
    if (!bufferedTabs_.claimed || bufferedTabs_.claimed->repeat.acceptanceEpoch != acceptanceEpoch) {
        lock.deliverPendingOnRelease();
        return;
    }
    const bool wasPosted = bufferedTabs_.claimed->isPosted();
    RuntimeBufferedPlainTabRepeat repeat = bufferedTabs_.claimed->repeat;
    bufferedTabs_.claimed.reset();

    std::optional<SuggestionAcceptanceCaptureContract> next;
    if (!requeue && wasPosted) {
        if (!acceptanceEpoch_.isCurrent(acceptanceEpoch)) {
            drainOrderedInputIfReadyLocked();
            lock.deliverPendingOnRelease();
            return;
        }
        next = visibleAcceptance_.deferredCapture;
    } else {
        if (!wasPosted && repeat.hostReplayGestureID) {
            resolveGestureAsAcceptedLocked(*repeat.hostReplayGestureID);
            repeat.hostReplayGestureID.reset();
        }
        if (!acceptanceEpoch_.isCurrent(acceptanceEpoch)) {
            drainOrderedInputIfReadyLocked();
            lock.deliverPendingOnRelease();
            return;
        }
        if (requeue) {
            std::optional<SuggestionAcceptanceToken> awaited = retainedToken ? retainedToken : repeat.acceptanceToken();
            if (awaited) {
                repeat.target = RuntimeBufferedPlainTabTarget::exact(SuggestionAcceptanceCaptureContract{
                    .token = *awaited,
                    .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof});
                bufferedTabs_.repeats.insert(bufferedTabs_.repeats.begin(), std::move(repeat));
                acceptanceWait_.await();
            } else if (!wasPosted) {
                consumeBufferedAutocompleteIntentsLocked();
            }
            if (wasPosted) next = visibleAcceptance_.deferredCapture;
        } else {
            consumeBufferedAutocompleteIntentsLocked();
        }
    }

    visibleAcceptance_.deferredCapture.reset();
    if (!bufferedTabs_.repeats.empty()) {
        if (next && !bindsFirstRepeat(bufferedTabs_.repeats.front(), *next)) {
            consumeBufferedAutocompleteIntentsLocked();
            visibleAcceptance_.capture = next;
            bufferedTabs_.passPlainTabs(heldInputLocked());
        } else {
            if (next) bufferedTabs_.repeats.front().target = RuntimeBufferedPlainTabTarget::exact(*next);
            visibleAcceptance_.capture.reset();
            bufferedTabs_.swallowPlainTabs(heldInputLocked());
            bufferedTabs_.canBufferRepeat =
                !bufferedTabs_.isBehindHeldInput() && bufferedTabs_.hasRepeatRoom();
        }
    } else {
        visibleAcceptance_.capture = next;
        if (next || !acceptanceWait_.isAwaited()) {
            bufferedTabs_.passPlainTabs(heldInputLocked());
        } else {
            bufferedTabs_.swallowPlainTabs(heldInputLocked());
        }
        bufferedTabs_.canBufferRepeat = bufferedTabs_.swallowsPlainTabs() &&
                                        !bufferedTabs_.isBehindHeldInput() && bufferedTabs_.hasRepeatRoom();
    }
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::clearBufferedPlainTabRepeats() {
    GateLock lock(*this);
    consumeBufferedAutocompleteIntentsLocked();
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

bool RuntimeTabCaptureGate::hasBufferedPlainTabRepeat() {
    GateLock lock(*this);
    const bool buffered = !bufferedTabs_.repeats.empty();
    return buffered;
}

void RuntimeTabCaptureGate::allowBufferedPlainTabRepeatWhileSwallowing() {
    GateLock lock(*this);
    if (bufferedTabs_.swallowsPlainTabs() && bufferedTabs_.hasRepeatRoom()) bufferedTabs_.canBufferRepeat = true;
}

void RuntimeTabCaptureGate::swallowPlainTabsUntilCaptureStateChanges() {
    GateLock lock(*this);
    swallowPlainTabsUntilCaptureStateChangesLocked(lock);
}

bool RuntimeTabCaptureGate::swallowPlainTabsUntilCaptureStateChanges(const std::string& publisherID) {
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID) return false;
    swallowPlainTabsUntilCaptureStateChangesLocked(lock);
    return true;
}

void RuntimeTabCaptureGate::swallowPlainTabsUntilCaptureStateChangesLocked(GateLock& lock) {
    if (!applyRevokedDisplayGuardLocked()) {
        visibleAcceptance_.deferredCapture.reset();
        if (visibleAcceptance_.capture) {
            bufferedTabs_.passPlainTabs(HeldInput::drained);
        } else {
            bufferedTabs_.swallowPlainTabs(HeldInput::drained);
        }
        acceptanceWait_.set(AcceptanceWait::awaited);
    }
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::prepareReplacementAndSwallowPlainTabs() {
    GateLock lock(*this);
    prepareReplacementAndSwallowPlainTabsLocked(lock);
}

bool RuntimeTabCaptureGate::prepareReplacementAndSwallowPlainTabs(const std::string& publisherID) {
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID) return false;
    prepareReplacementAndSwallowPlainTabsLocked(lock);
    return true;
}

void RuntimeTabCaptureGate::prepareReplacementAndSwallowPlainTabsLocked(GateLock& lock) {
    if (applyRevokedDisplayGuardLocked()) {
        lock.deliverPendingOnRelease();
        return;
    }
    const bool busy = capturedAcceptance_.has_value() || !capturedTabs_.empty() || bufferedTabs_.claimed ||
                      !bufferedTabs_.repeats.empty();
    if (!visibleAcceptance_.capture && !busy) {
        advanceAcceptanceEpochLocked();
        visibleAcceptance_.deferredCapture.reset();
    }
    if (busy) {
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
    } else {
        bufferedTabs_.passPlainTabs(heldInputLocked());
    }
    acceptanceWait_.set(AcceptanceWait::awaited);
    if (busy) {
        bufferedTabs_.canBufferRepeat =
            bufferedTabs_.canBufferRepeat && !hasOrderedInputBarrier() && bufferedTabs_.hasRepeatRoom();
    } else {
        bufferedTabs_.dropRepeats();
        bufferedTabs_.canBufferRepeat = false;
    }
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::revokeVisibleAcceptanceAndSwallowPlainTabs() {
    GateLock lock(*this);
    revokeVisibleAcceptanceAndSwallowPlainTabsLocked(lock);
}

bool RuntimeTabCaptureGate::revokeVisibleAcceptanceAndSwallowPlainTabs(const std::string& publisherID) {
    GateLock lock(*this);
    if (visibleAcceptance_.activePublisherID != publisherID) return false;
    revokeVisibleAcceptanceAndSwallowPlainTabsLocked(lock);
    return true;
}

void RuntimeTabCaptureGate::revokeVisibleAcceptanceAndSwallowPlainTabsLocked(GateLock& lock) {
    if (applyRevokedDisplayGuardLocked()) {
        lock.deliverPendingOnRelease();
        return;
    }
    // Captured Tabs and an acceptance in flight are left to finish or fail on their own.
    terminalizeKeyboardInputForBoundaryLocked();
    advanceAcceptanceEpochLocked();
    visibleAcceptance_.dropCaptures();
    bufferedTabs_.dropRepeats();
    bufferedTabs_.canBufferRepeat = false;
    bufferedTabs_.swallowPlainTabs(heldInputLocked());
    acceptanceWait_.set(AcceptanceWait::awaitedHoldingRevokedTabs);
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

}  // namespace corvaline
