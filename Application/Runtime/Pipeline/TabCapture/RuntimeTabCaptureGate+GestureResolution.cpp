// How consumed key gestures are finished, and how held input ends when the context changes:
// focus boundaries and capture resets, the drawn suggestion disappearing, clearing the gate and
// the pipeline stopping.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include <algorithm>

namespace corvaline {

namespace {

void stripSemanticKeyDown(tabcapture::OrderedKeyboardIntent& intent) { intent.delivery.semanticKeyDownToEmit.reset(); }

}  // namespace

void RuntimeTabCaptureGate::removeKeyboardIntentsLocked(
    const std::function<bool(const OrderedKeyboardIntent&)>& predicate) {
    std::erase_if(gestures_.intents, [&](const OrderedInputIntent& intent) {
        auto keyboard = intent.keyboard();
        return keyboard && predicate(*keyboard);
    });
}

void RuntimeTabCaptureGate::discardGestureLocked(KeyboardGestureID gestureID) {
    auto entry = gestures_.consumedGestures.find(gestureID);
    if (entry == gestures_.consumedGestures.end()) return;
    if (entry->second.isClosed) {
        gestures_.consumedGestures.erase(entry);
        return;
    }
    entry->second.mode = ConsumedKeyboardGestureMode::discardThroughKeyUp;
    entry->second.emitsSemanticKeyDowns = false;
    entry->second.isClosed = false;
}

void RuntimeTabCaptureGate::discardNewGestureThroughKeyUpLocked(const KeyboardEventCapture& capture) {
    if (capture.replay.closesGesture) return;
    gestures_.consumedGestures.insert_or_assign(
        capture.replay.gestureID, ConsumedKeyboardGesture{.destination = KeyboardReplayDestination::hidEventTap(),
                                                          .mode = ConsumedKeyboardGestureMode::discardThroughKeyUp,
                                                          .emitsSemanticKeyDowns = false,
                                                          .invalidatesPhysicalSuggestion = false,
                                                          .isClosed = false});
}

void RuntimeTabCaptureGate::resolveGestureAsAcceptedLocked(KeyboardGestureID gestureID) {
    removeKeyboardIntentsLocked([&](const OrderedKeyboardIntent& intent) { return intent.gestureID == gestureID; });
    discardGestureLocked(gestureID);
}

void RuntimeTabCaptureGate::resolveGestureForHostReplayLocked(KeyboardGestureID gestureID,
                                                              std::optional<bool> emitsSemanticKeyDowns) {
    auto entry = gestures_.consumedGestures.find(gestureID);
    if (entry == gestures_.consumedGestures.end()) return;
    const bool emit = emitsSemanticKeyDowns.value_or(entry->second.emitsSemanticKeyDowns);
    for (auto& intent : gestures_.intents) {
        auto keyboard = intent.keyboard();
        if (!keyboard || keyboard->gestureID != gestureID) continue;
        keyboard->purpose = OrderedKeyboardIntentPurpose::hostReplay;
        if (!emit) stripSemanticKeyDown(*keyboard);
    }
    if (entry->second.isClosed) {
        gestures_.consumedGestures.erase(entry);
        return;
    }
    entry->second.mode = ConsumedKeyboardGestureMode::hostReplay;
    entry->second.emitsSemanticKeyDowns = emit;
    entry->second.isClosed = false;
}

void RuntimeTabCaptureGate::markGesturePendingAfterSemanticEmissionLocked(KeyboardGestureID gestureID) {
    if (auto entry = gestures_.consumedGestures.find(gestureID); entry != gestures_.consumedGestures.end()) {
        entry->second.mode = ConsumedKeyboardGestureMode::pendingAutocomplete;
        entry->second.emitsSemanticKeyDowns = false;
    }
    for (auto& intent : gestures_.intents) {
        auto keyboard = intent.keyboard();
        if (!keyboard || keyboard->gestureID != gestureID) continue;
        keyboard->purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete;
        stripSemanticKeyDown(*keyboard);
    }
}

bool RuntimeTabCaptureGate::terminallyConsumeAutocompleteGestureLocked(const KeyboardEventCapture& capture,
                                                                       const KeystrokeEvent& event) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    if (gestures_.consumedGestures.contains(gestureID)) {
        resolveGestureAsAcceptedLocked(gestureID);
        return true;
    }
    std::optional<KeyboardReplayDestination> destination;
    if (capture.replay.requiresHIDReplay) {
        destination = KeyboardReplayDestination::hidEventTap();
    } else {
        auto process = capture.replay.targetProcessIdentifier ? capture.replay.targetProcessIdentifier
                       : event.targetProcessIdentifier        ? event.targetProcessIdentifier
                                                              : visibleAcceptance_.targetProcessIdentifier;
        if (!process || *process < 1) return false;
        destination = KeyboardReplayDestination::processIdentifier(*process);
    }
    gestures_.consumedGestures.insert_or_assign(
        gestureID, ConsumedKeyboardGesture{.destination = *destination,
                                           .mode = ConsumedKeyboardGestureMode::pendingAutocomplete,
                                           .emitsSemanticKeyDowns = false,
                                           .invalidatesPhysicalSuggestion = false,
                                           .isClosed = false});
    gestures_.intents.push_back(OrderedInputIntent{OrderedKeyboardIntent{
        .gestureID = gestureID,
        .delivery = KeyboardEventReplayDelivery(capture.replay, *destination, std::nullopt,
                                                event.hostTextMutationGeneration),
        .purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete,
        .invalidatesPhysicalSuggestion = false}});
    resolveGestureAsAcceptedLocked(gestureID);
    return true;
}

void RuntimeTabCaptureGate::consumeAutocompleteGesturesLocked() {
    std::vector<KeyboardGestureID> gestures;
    auto collect = [&](std::optional<KeyboardGestureID> gestureID) {
        if (gestureID && std::find(gestures.begin(), gestures.end(), *gestureID) == gestures.end()) {
            gestures.push_back(*gestureID);
        }
    };
    for (const auto& repeat : bufferedTabs_.repeats) collect(repeat.hostReplayGestureID);
    if (bufferedTabs_.claimed) collect(bufferedTabs_.claimed->repeat.hostReplayGestureID);
    if (capturedAcceptance_) collect(capturedAcceptance_->gestureID);
    for (const auto& tab : capturedTabs_) collect(tab.gestureID);
    for (auto gestureID : gestures) resolveGestureAsAcceptedLocked(gestureID);
}

void RuntimeTabCaptureGate::consumeBufferedAutocompleteIntentsLocked() {
    std::vector<KeyboardGestureID> gestures;
    auto collect = [&](std::optional<KeyboardGestureID> gestureID) {
        if (gestureID && std::find(gestures.begin(), gestures.end(), *gestureID) == gestures.end()) {
            gestures.push_back(*gestureID);
        }
    };
    for (const auto& repeat : bufferedTabs_.repeats) collect(repeat.hostReplayGestureID);
    if (bufferedTabs_.claimed) collect(bufferedTabs_.claimed->repeat.hostReplayGestureID);
    for (auto gestureID : gestures) resolveGestureAsAcceptedLocked(gestureID);
    bufferedTabs_.dropRepeats();
    bufferedTabs_.canBufferRepeat = false;
}

void RuntimeTabCaptureGate::invalidateOrderedMutationIdentitiesLocked() {
    gestures_.invalidatedIdentities.insert(gestures_.mutationIdentitiesInFlight.begin(),
                                           gestures_.mutationIdentitiesInFlight.end());
    gestures_.invalidatedIdentities.insert(gestures_.semanticIdentitiesAwaitingProcessing.begin(),
                                           gestures_.semanticIdentitiesAwaitingProcessing.end());
    gestures_.mutationIdentitiesInFlight.clear();
    gestures_.prefixPreservingIdentitiesInFlight.clear();
    gestures_.semanticIdentitiesAwaitingProcessing.clear();
}

void RuntimeTabCaptureGate::terminalizeKeyboardInputForBoundaryLocked() {
    registration_.advanceSemanticGeneration();
    invalidateOrderedMutationIdentitiesLocked();

    std::vector<KeyboardGestureID> autocompleteGestures;
    for (const auto& [gestureID, gesture] : gestures_.consumedGestures) {
        if (gesture.mode == ConsumedKeyboardGestureMode::queuedAutocompleteTab ||
            gesture.mode == ConsumedKeyboardGestureMode::pendingAutocomplete) {
            autocompleteGestures.push_back(gestureID);
        }
    }
    for (auto gestureID : autocompleteGestures) resolveGestureAsAcceptedLocked(gestureID);

    removeKeyboardIntentsLocked(
        [](const OrderedKeyboardIntent& intent) { return intent.purpose != OrderedKeyboardIntentPurpose::hostReplay; });

    std::vector<KeyboardGestureID> hostReplayGestures;
    for (const auto& [gestureID, gesture] : gestures_.consumedGestures) {
        if (gesture.mode == ConsumedKeyboardGestureMode::hostReplay) hostReplayGestures.push_back(gestureID);
    }
    for (auto gestureID : hostReplayGestures) resolveGestureForHostReplayLocked(gestureID, std::nullopt);
}

void RuntimeTabCaptureGate::flushQueuedTextLocked(bool emitReplayedEvents) {
    if (!emitReplayedEvents) {
        for (auto& intent : gestures_.intents) {
            if (auto keyboard = intent.keyboard()) {
                keyboard->purpose = OrderedKeyboardIntentPurpose::hostReplay;
                stripSemanticKeyDown(*keyboard);
            }
        }
    }
    if (orderedDelivery_.recoveryBlocked || registration_.isResolvingBarrier() || acceptanceInFlight_.awaitsPasteboardLease() ||
        acceptanceWait_.holdsRevokedPlainTabs() || acceptanceInFlight_.isPosting() ||
        orderedDelivery_.isInFlight()) {
        return;
    }
    if (!registration_.hasDeliveryHandler()) {
        registration_.requestRuntimeReset(RuntimeOrderedInputResetReason::replayUnavailable);
        return;
    }

    std::vector<OrderedDeliveryWork> work;
    std::vector<KeyboardEventReplayDelivery> batch;
    std::vector<bool> flags;
    auto appendKeyboardBatch = [&]() REQUIRES(lock_) {
        if (batch.empty()) return;
        for (const auto& delivery : batch) {
            if (delivery.semanticKeyDownToEmit) {
                gestures_.mutationIdentitiesInFlight.push_back(OrderedMutationIdentity::of(*delivery.semanticKeyDownToEmit));
            }
        }
        auto delivery = RuntimeOrderedInputDelivery::replayKeyboard(std::move(batch));
        auto fallback = delivery.withoutSemanticKeyDowns();
        work.push_back(makeWorkLocked(std::move(delivery), std::move(fallback), std::move(flags), true));
        batch.clear();
        flags.clear();
    };
    for (auto& intent : gestures_.intents) {
        if (auto keyboard = intent.keyboard()) {
            batch.push_back(keyboard->delivery);
            flags.push_back(keyboard->invalidatesPhysicalSuggestion);
        } else {
            appendKeyboardBatch();
            auto delivery = RuntimeOrderedInputDelivery::replayPointer(*intent.pointer());
            auto fallback = delivery;
            work.push_back(makeWorkLocked(std::move(delivery), std::move(fallback), std::nullopt, true));
        }
    }
    appendKeyboardBatch();
    gestures_.intents.clear();
    for (auto& item : work) orderedDelivery_.pendingWork.push_back(std::move(item));
}

void RuntimeTabCaptureGate::applyPhysicalEmptyLocked() {
    consumeAutocompleteGesturesLocked();
    terminalizeKeyboardInputForBoundaryLocked();
    visibleAcceptance_.dropCaptures();
    bufferedTabs_.dropRepeats();
    bufferedTabs_.canBufferRepeat = false;
    acceptanceWait_.set(AcceptanceWait::none);
    if (capturedAcceptance_.has_value() || !capturedTabs_.empty()) {
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
    } else {
        bufferedTabs_.passPlainTabs(heldInputLocked());
    }
    visibleAcceptance_.isPhysicalSuggestionVisible = false;
    visibleAcceptance_.physicalDisplayPublisherID.reset();
}

void RuntimeTabCaptureGate::clearLocked(GateLock& lock) {
    const bool suggestionVisible = visibleAcceptance_.isPhysicalSuggestionVisible;
    std::optional<int32_t> keptTarget;
    bool emit = false;
    if (suggestionVisible) {
        keptTarget = visibleAcceptance_.targetProcessIdentifier;
        bufferedTabs_.startSwallowing();
        acceptanceWait_.set(AcceptanceWait::awaitedHoldingRevokedTabs);
        emit = true;
    } else {
        emit = orderedDelivery_.recoveryBlocked || registration_.isResolvingBarrier();
    }

    terminalizeKeyboardInputForBoundaryLocked();
    flushQueuedTextLocked(emit);
    advanceAcceptanceEpochLocked();

    visibleAcceptance_.targetProcessIdentifier = keptTarget;
    visibleAcceptance_.dropCaptures();
    capturedTabs_.clear();
    capturedAcceptance_.reset();
    bufferedTabs_.dropRepeats();
    gestures_.mutationIdentitiesInFlight.clear();
    gestures_.prefixPreservingIdentitiesInFlight.clear();
    bufferedTabs_.canBufferRepeat = false;
    acceptanceWait_.set(suggestionVisible ? AcceptanceWait::awaitedHoldingRevokedTabs : AcceptanceWait::none);
    if (suggestionVisible) {
        bufferedTabs_.swallowPlainTabs(heldInputLocked());
    } else {
        bufferedTabs_.passPlainTabs(heldInputLocked());
    }
    visibleAcceptance_.untargetedTabs = UntargetedTabs::takenForTarget;

    lock.deliverPendingOnRelease();
}

void RuntimeTabCaptureGate::clear() {
    GateLock lock(*this);
    clearLocked(lock);
}

void RuntimeTabCaptureGate::terminalizeSemanticInputForPipelineStop() {
    GateLock lock(*this);
    registration_.terminalizeForPipelineStop();
    terminalizeKeyboardInputForBoundaryLocked();
    for (auto& intent : gestures_.intents) {
        if (auto keyboard = intent.keyboard()) {
            keyboard->purpose = OrderedKeyboardIntentPurpose::hostReplay;
            stripSemanticKeyDown(*keyboard);
        }
    }
    for (auto& [gestureID, gesture] : gestures_.consumedGestures) {
        if (gesture.mode != ConsumedKeyboardGestureMode::discardThroughKeyUp) {
            gesture.mode = ConsumedKeyboardGestureMode::hostReplay;
        }
        gesture.emitsSemanticKeyDowns = false;
    }
    drainOrderedInputIfReadyLocked();
    lock.deliverPendingOnRelease();
}

}  // namespace corvaline
