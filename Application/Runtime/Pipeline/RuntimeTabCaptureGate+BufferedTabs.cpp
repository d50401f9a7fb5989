// Tab presses kept as buffered repeats by the Tab decision and the drain (a Tab that waits for
// the accepted-draft proof of the visible capture, and a Tab pressed again while plain Tabs are
// swallowed), their acceptance by the runtime adapter in order, and the session's reports that
// the visible suggestion is about to change, during which plain Tabs are swallowed.

#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"

namespace corvaline {

bool RuntimeTabCaptureGate::bufferPlainTabUntilAcceptedDraftProof(
    const KeyboardEventCapture& capture, const KeystrokeEvent& event,
    const SuggestionAcceptanceCaptureContract& acceptanceCapture) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (acceptanceCapture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof ||
        event.isAutorepeat || !hasRepeatRoomLocked() || consumedKeyboardGestures_.contains(gestureID) ||
        !targetProcessIdentifier_) {
        return false;
    }
    auto destination = replayDestinationLocked(capture, false);
    if (!destination) return false;
    consumedKeyboardGestures_.insert_or_assign(
        gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                           .mode = ConsumedKeyboardGestureMode::pendingAutocomplete,
                                           .emitsSemanticKeyDowns = true,
                                           .invalidatesPhysicalSuggestion = false,
                                           .isClosed = false});
    orderedInputIntents_.push_back(OrderedInputIntent{OrderedKeyboardIntent{
        .gestureID = gestureID,
        .delivery = KeyboardEventReplayDelivery(capture.replay, *destination, std::nullopt, event.hostTextMutationGeneration),
        .purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete,
        .invalidatesPhysicalSuggestion = false}});
    RuntimeBufferedPlainTabRepeat repeat(event, gestureID, acceptanceEpoch_.current());
    repeat.target = RuntimeBufferedPlainTabTarget::exact(acceptanceCapture);
    bufferedPlainTabRepeats_.push_back(std::move(repeat));
    canBufferPlainTabRepeat_ = hasRepeatRoomLocked();
    return true;
}

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::bufferPlainTabRepeatIfNeeded(
    const KeyboardEventCapture& capture, const KeystrokeEvent& event) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    const size_t repeats = bufferedPlainTabRepeats_.size() + (claimedBufferedPlainTabRepeat_ ? 1 : 0);
    if (!canBufferPlainTabRepeat_ || event.isAutorepeat || shouldReleaseSwallowWhenCapturedTabsDrain_ || repeats > 1 ||
        consumedKeyboardGestures_.contains(gestureID)) {
        return std::nullopt;
    }
    auto destination = replayDestinationLocked(capture, false);
    if (!destination) return std::nullopt;
    consumedKeyboardGestures_.insert_or_assign(
        gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                           .mode = ConsumedKeyboardGestureMode::pendingAutocomplete,
                                           .emitsSemanticKeyDowns = true,
                                           .invalidatesPhysicalSuggestion = false,
                                           .isClosed = false});
    orderedInputIntents_.push_back(OrderedInputIntent{OrderedKeyboardIntent{
        .gestureID = gestureID,
        .delivery = KeyboardEventReplayDelivery(capture.replay, *destination, event, event.hostTextMutationGeneration),
        .purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete,
        .invalidatesPhysicalSuggestion = false}});
    RuntimeBufferedPlainTabRepeat repeat(event, gestureID, acceptanceEpoch_.current());
    bufferedPlainTabRepeats_.push_back(repeat);
    canBufferPlainTabRepeat_ = hasRepeatRoomLocked();
    return repeat;
}

bool RuntimeTabCaptureGate::deferQueuedAutocompleteTabUntilAcceptedDraftProofLocked(
    const OrderedKeyboardIntent& intent, const KeystrokeEvent& event,
    const SuggestionAcceptanceCaptureContract& acceptanceCapture) {
    if (acceptanceCapture.dispatchReadiness != SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof ||
        event.isAutorepeat || claimedBufferedPlainTabRepeat_ || !bufferedPlainTabRepeats_.empty() ||
        !consumedKeyboardGestures_.contains(intent.gestureID)) {
        return false;
    }
    markGesturePendingAfterSemanticEmissionLocked(intent.gestureID);
    RuntimeBufferedPlainTabRepeat repeat(event, intent.gestureID, acceptanceEpoch_.current());
    repeat.target = RuntimeBufferedPlainTabTarget::exact(acceptanceCapture);
    bufferedPlainTabRepeats_.push_back(std::move(repeat));
    visibleAcceptanceCapture_.reset();
    shouldSwallowPlainTabsUntilCaptureStateChanges_ = true;
    shouldReleaseSwallowWhenCapturedTabsDrain_ = false;
    waitingForAcceptanceResolution_ = true;
    canBufferPlainTabRepeat_ = hasRepeatRoomLocked();
    return true;
}

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::peekReadyBufferedPlainTabRepeat() {
    GateLock lock(*this);
    std::optional<RuntimeBufferedPlainTabRepeat> ready;
    if (firstBufferedRepeatIsReadyLocked()) ready = bufferedPlainTabRepeats_.front();
    return ready;
}

std::optional<RuntimeBufferedPlainTabRepeat> RuntimeTabCaptureGate::claimReadyBufferedPlainTabRepeat() {
    GateLock lock(*this);
    if (!firstBufferedRepeatIsReadyLocked()) {
        canBufferPlainTabRepeat_ = false;
        return std::nullopt;
    }
    RuntimeBufferedPlainTabRepeat claimed = bufferedPlainTabRepeats_.front();
    bufferedPlainTabRepeats_.erase(bufferedPlainTabRepeats_.begin());
    claimedBufferedPlainTabRepeat_ = ClaimedTabRepeat{.repeat = claimed};
    canBufferPlainTabRepeat_ = shouldSwallowPlainTabsUntilCaptureStateChanges_ &&
                               !shouldReleaseSwallowWhenCapturedTabsDrain_ && bufferedPlainTabRepeats_.empty();
    return claimed;
}

bool RuntimeTabCaptureGate::firstBufferedRepeatIsReadyLocked() const {
    if (claimedBufferedPlainTabRepeat_ || bufferedPlainTabRepeats_.empty()) return false;
    auto exact = bufferedPlainTabRepeats_.front().target.as<RuntimeBufferedPlainTabTarget::Exact>();
    return exact && exact->capture.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready;
}

void RuntimeTabCaptureGate::finishClaimedBufferedPlainTabRepeat(uint64_t acceptanceEpoch, bool requeue,
                                                                std::optional<SuggestionAcceptanceToken> retainedToken) {
    GateLock lock(*this);
    if (!claimedBufferedPlainTabRepeat_ || claimedBufferedPlainTabRepeat_->repeat.acceptanceEpoch != acceptanceEpoch) {
        lock.deliverPendingOnRelease();
        return;
    }
    const bool wasPosted = claimedBufferedPlainTabRepeat_->isPosted();
    RuntimeBufferedPlainTabRepeat repeat = claimedBufferedPlainTabRepeat_->repeat;
    claimedBufferedPlainTabRepeat_.reset();

    std::optional<SuggestionAcceptanceCaptureContract> next;
    if (!requeue && wasPosted) {
        if (!acceptanceEpoch_.isCurrent(acceptanceEpoch)) {
            drainOrderedInputIfReadyLocked();
            lock.deliverPendingOnRelease();
            return;
        }
        next = deferredVisibleAcceptanceCapture_;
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
                bufferedPlainTabRepeats_.insert(bufferedPlainTabRepeats_.begin(), std::move(repeat));
                waitingForAcceptanceResolution_ = true;
            } else if (!wasPosted) {
                consumeBufferedAutocompleteIntentsLocked();
            }
            if (wasPosted) next = deferredVisibleAcceptanceCapture_;
        } else {
            consumeBufferedAutocompleteIntentsLocked();
        }
    }

    deferredVisibleAcceptanceCapture_.reset();
    if (!bufferedPlainTabRepeats_.empty()) {
        if (next && !bindsFirstRepeat(bufferedPlainTabRepeats_.front(), *next)) {
            consumeBufferedAutocompleteIntentsLocked();
            visibleAcceptanceCapture_ = next;
            shouldSwallowPlainTabsUntilCaptureStateChanges_ = false;
            shouldReleaseSwallowWhenCapturedTabsDrain_ = hasOrderedInputBarrier();
        } else {
            if (next) bufferedPlainTabRepeats_.front().target = RuntimeBufferedPlainTabTarget::exact(*next);
            visibleAcceptanceCapture_.reset();
            shouldSwallowPlainTabsUntilCaptureStateChanges_ = true;
            shouldReleaseSwallowWhenCapturedTabsDrain_ = hasOrderedInputBarrier();
            canBufferPlainTabRepeat_ = !shouldReleaseSwallowWhenCapturedTabsDrain_ && hasRepeatRoomLocked();
        }
    } else {
        visibleAcceptanceCapture_ = next;
        shouldSwallowPlainTabsUntilCaptureStateChanges_ = next ? false : waitingForAcceptanceResolution_;
        shouldReleaseSwallowWhenCapturedTabsDrain_ = hasOrderedInputBarrier();
        canBufferPlainTabRepeat_ = shouldSwallowPlainTabsUntilCaptureStateChanges_ &&
                                   !shouldReleaseSwallowWhenCapturedTabsDrain_ && hasRepeatRoomLocked();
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
    const bool buffered = !bufferedPlainTabRepeats_.empty();
    return buffered;
}

void RuntimeTabCaptureGate::allowBufferedPlainTabRepeatWhileSwallowing() {
    GateLock lock(*this);
    if (shouldSwallowPlainTabsUntilCaptureStateChanges_ && hasRepeatRoomLocked()) canBufferPlainTabRepeat_ = true;
}

void RuntimeTabCaptureGate::swallowPlainTabsUntilCaptureStateChanges() {
    GateLock lock(*this);
    swallowPlainTabsUntilCaptureStateChangesLocked(lock);
}

bool RuntimeTabCaptureGate::swallowPlainTabsUntilCaptureStateChanges(const std::string& publisherID) {
    GateLock lock(*this);
    if (activePublisherID_ != publisherID) return false;
    swallowPlainTabsUntilCaptureStateChangesLocked(lock);
    return true;
}

void RuntimeTabCaptureGate::swallowPlainTabsUntilCaptureStateChangesLocked(GateLock& lock) {
    if (!applyRevokedDisplayGuardLocked()) {
        deferredVisibleAcceptanceCapture_.reset();
        shouldSwallowPlainTabsUntilCaptureStateChanges_ = !visibleAcceptanceCapture_;
        shouldReleaseSwallowWhenCapturedTabsDrain_ = false;
        waitingForAcceptanceResolution_ = true;
        holdsRevokedPlainTabsUntilAcceptanceResolution_ = false;
    }
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::prepareReplacementAndSwallowPlainTabs() {
    GateLock lock(*this);
    prepareReplacementAndSwallowPlainTabsLocked(lock);
}

bool RuntimeTabCaptureGate::prepareReplacementAndSwallowPlainTabs(const std::string& publisherID) {
    GateLock lock(*this);
    if (activePublisherID_ != publisherID) return false;
    prepareReplacementAndSwallowPlainTabsLocked(lock);
    return true;
}

void RuntimeTabCaptureGate::prepareReplacementAndSwallowPlainTabsLocked(GateLock& lock) {
    if (applyRevokedDisplayGuardLocked()) {
        lock.deliverPendingOnRelease();
        return;
    }
    const bool busy = capturedAcceptance_.has_value() || !capturedTabs_.empty() || claimedBufferedPlainTabRepeat_ ||
                      !bufferedPlainTabRepeats_.empty();
    if (!visibleAcceptanceCapture_ && !busy) {
        advanceAcceptanceEpochLocked();
        deferredVisibleAcceptanceCapture_.reset();
    }
    shouldSwallowPlainTabsUntilCaptureStateChanges_ = busy;
    shouldReleaseSwallowWhenCapturedTabsDrain_ = hasOrderedInputBarrier();
    waitingForAcceptanceResolution_ = true;
    holdsRevokedPlainTabsUntilAcceptanceResolution_ = false;
    if (busy) {
        canBufferPlainTabRepeat_ = canBufferPlainTabRepeat_ && !hasOrderedInputBarrier() && hasRepeatRoomLocked();
    } else {
        dropClaimedAndBufferedRepeatsLocked();
        canBufferPlainTabRepeat_ = false;
    }
    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::revokeVisibleAcceptanceAndSwallowPlainTabs() {
    GateLock lock(*this);
    revokeVisibleAcceptanceAndSwallowPlainTabsLocked(lock);
}

bool RuntimeTabCaptureGate::revokeVisibleAcceptanceAndSwallowPlainTabs(const std::string& publisherID) {
    GateLock lock(*this);
    if (activePublisherID_ != publisherID) return false;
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
    dropVisibleAndDeferredCaptureLocked();
    dropClaimedAndBufferedRepeatsLocked();
    canBufferPlainTabRepeat_ = false;
    shouldSwallowPlainTabsUntilCaptureStateChanges_ = true;
    shouldReleaseSwallowWhenCapturedTabsDrain_ = hasOrderedInputBarrier();
    waitingForAcceptanceResolution_ = true;
    holdsRevokedPlainTabsUntilAcceptanceResolution_ = true;
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

}  // namespace corvaline
