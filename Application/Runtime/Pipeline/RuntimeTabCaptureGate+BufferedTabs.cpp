// Tab presses kept as buffered repeats by the Tab decision and the drain: a Tab that waits for
// the accepted-draft proof of the visible capture, and a Tab pressed again while plain Tabs are
// swallowed.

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
    RuntimeBufferedPlainTabRepeat repeat(event, gestureID, acceptanceEpoch_);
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
    RuntimeBufferedPlainTabRepeat repeat(event, gestureID, acceptanceEpoch_);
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
    RuntimeBufferedPlainTabRepeat repeat(event, intent.gestureID, acceptanceEpoch_);
    repeat.target = RuntimeBufferedPlainTabTarget::exact(acceptanceCapture);
    bufferedPlainTabRepeats_.push_back(std::move(repeat));
    visibleAcceptanceCapture_.reset();
    shouldSwallowPlainTabsUntilCaptureStateChanges_ = true;
    shouldReleaseSwallowWhenCapturedTabsDrain_ = false;
    waitingForAcceptanceResolution_ = true;
    canBufferPlainTabRepeat_ = hasRepeatRoomLocked();
    return true;
}

}  // namespace corvaline
