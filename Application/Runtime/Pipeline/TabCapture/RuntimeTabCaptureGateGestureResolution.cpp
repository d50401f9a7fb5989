#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateGestureResolution.h"

#include <algorithm>
#include <iterator>

namespace corvaline::tabcapture {

namespace {

void stripSemanticKeyDown(OrderedKeyboardIntent& intent) { intent.delivery.semanticKeyDownToEmit.reset(); }

OrderedKeyboardIntentPurpose purposeOf(ConsumedKeyboardGestureMode mode) {
    switch (mode) {
        case ConsumedKeyboardGestureMode::hostReplay:
            return OrderedKeyboardIntentPurpose::hostReplay;
        case ConsumedKeyboardGestureMode::queuedAutocompleteTab:
            return OrderedKeyboardIntentPurpose::queuedAutocompleteTab;
        case ConsumedKeyboardGestureMode::pendingAutocomplete:
        case ConsumedKeyboardGestureMode::discardThroughKeyUp:
            break;
    }
    return OrderedKeyboardIntentPurpose::pendingAutocomplete;
}

}  // namespace

bool GestureResolution::keepsDrawnSuggestion() const {
    return std::all_of(intents_.begin(), intents_.end(), [](const OrderedInputIntent& intent) {
        auto keyboard = intent.keyboard();
        return keyboard && !keyboard->invalidatesPhysicalSuggestion;
    });
}

void GestureResolution::holdPendingAutocompleteTab(const KeyboardEventCapture& capture, KeyboardReplayDestination destination,
                                                   bool emitsSemanticKeyDowns, std::optional<KeystrokeEvent> keyDownToEmit,
                                                   std::optional<uint64_t> hostTextMutationGeneration) {
    const KeyboardGestureID gestureID = capture.replay.gestureID;
    consume(gestureID, ConsumedKeyboardGesture{.destination = destination,
                                               .mode = ConsumedKeyboardGestureMode::pendingAutocomplete,
                                               .emitsSemanticKeyDowns = emitsSemanticKeyDowns,
                                               .invalidatesPhysicalSuggestion = false,
                                               .isClosed = false});
    hold(OrderedKeyboardIntent{.gestureID = gestureID,
                               .delivery = KeyboardEventReplayDelivery(capture.replay, destination, std::move(keyDownToEmit),
                                                                       hostTextMutationGeneration),
                               .purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete,
                               .invalidatesPhysicalSuggestion = false});
}

GestureResolution::Continuation GestureResolution::continueGesture(const KeyboardEventCapture& capture) {
    auto entry = consumedGestures_.find(capture.replay.gestureID);
    if (entry == consumedGestures_.end()) return Continuation::notConsumed;
    ConsumedKeyboardGesture& gesture = entry->second;
    if (gesture.mode == ConsumedKeyboardGestureMode::discardThroughKeyUp) {
        if (capture.replay.closesGesture) consumedGestures_.erase(entry);
        return Continuation::discarded;
    }
    std::optional<KeystrokeEvent> keyDownToEmit;
    if (gesture.emitsSemanticKeyDowns) keyDownToEmit = capture.semanticKeyDown;
    hold(OrderedKeyboardIntent{.gestureID = capture.replay.gestureID,
                               .delivery = KeyboardEventReplayDelivery(capture.replay, gesture.destination,
                                                                       std::move(keyDownToEmit), std::nullopt),
                               .purpose = purposeOf(gesture.mode),
                               .invalidatesPhysicalSuggestion = gesture.invalidatesPhysicalSuggestion});
    if (capture.replay.closesGesture) {
        if (gesture.mode == ConsumedKeyboardGestureMode::hostReplay) {
            consumedGestures_.erase(entry);
        } else {
            gesture.isClosed = true;
        }
    }
    return Continuation::held;
}

std::optional<ConsumedKeyboardGesture> GestureResolution::endGestureAfterFailOpen(const KeyboardEventCapture& capture) {
    auto entry = consumedGestures_.find(capture.replay.gestureID);
    if (entry == consumedGestures_.end()) return std::nullopt;
    const ConsumedKeyboardGesture gesture = entry->second;
    if (capture.replay.closesGesture) consumedGestures_.erase(entry);
    return gesture;
}

void GestureResolution::discardNewGestureThroughKeyUp(const KeyboardEventCapture& capture) {
    if (capture.replay.closesGesture) return;
    consume(capture.replay.gestureID, ConsumedKeyboardGesture{.destination = KeyboardReplayDestination::hidEventTap(),
                                                              .mode = ConsumedKeyboardGestureMode::discardThroughKeyUp,
                                                              .emitsSemanticKeyDowns = false,
                                                              .invalidatesPhysicalSuggestion = false,
                                                              .isClosed = false});
}

void GestureResolution::removeKeyboardIntents(KeyboardGestureID gestureID) {
    std::erase_if(intents_, [&](const OrderedInputIntent& intent) {
        auto keyboard = intent.keyboard();
        return keyboard && keyboard->gestureID == gestureID;
    });
}

void GestureResolution::discard(KeyboardGestureID gestureID) {
    auto entry = consumedGestures_.find(gestureID);
    if (entry == consumedGestures_.end()) return;
    if (entry->second.isClosed) {
        consumedGestures_.erase(entry);
        return;
    }
    entry->second.mode = ConsumedKeyboardGestureMode::discardThroughKeyUp;
    entry->second.emitsSemanticKeyDowns = false;
    entry->second.isClosed = false;
}

void GestureResolution::resolveAsAccepted(KeyboardGestureID gestureID) {
    removeKeyboardIntents(gestureID);
    discard(gestureID);
}

void GestureResolution::resolveForHostReplay(KeyboardGestureID gestureID, std::optional<bool> emitsSemanticKeyDowns) {
    auto entry = consumedGestures_.find(gestureID);
    if (entry == consumedGestures_.end()) return;
    const bool emit = emitsSemanticKeyDowns.value_or(entry->second.emitsSemanticKeyDowns);
    for (auto& intent : intents_) {
        auto keyboard = intent.keyboard();
        if (!keyboard || keyboard->gestureID != gestureID) continue;
        keyboard->purpose = OrderedKeyboardIntentPurpose::hostReplay;
        if (!emit) stripSemanticKeyDown(*keyboard);
    }
    if (entry->second.isClosed) {
        consumedGestures_.erase(entry);
        return;
    }
    entry->second.mode = ConsumedKeyboardGestureMode::hostReplay;
    entry->second.emitsSemanticKeyDowns = emit;
    entry->second.isClosed = false;
}

void GestureResolution::markPendingAfterSemanticEmission(KeyboardGestureID gestureID) {
    if (auto entry = consumedGestures_.find(gestureID); entry != consumedGestures_.end()) {
        entry->second.mode = ConsumedKeyboardGestureMode::pendingAutocomplete;
        entry->second.emitsSemanticKeyDowns = false;
    }
    for (auto& intent : intents_) {
        auto keyboard = intent.keyboard();
        if (!keyboard || keyboard->gestureID != gestureID) continue;
        keyboard->purpose = OrderedKeyboardIntentPurpose::pendingAutocomplete;
        stripSemanticKeyDown(*keyboard);
    }
}

void GestureResolution::terminalizeForBoundary() {
    std::vector<KeyboardGestureID> autocompleteGestures;
    for (const auto& [gestureID, gesture] : consumedGestures_) {
        if (gesture.mode == ConsumedKeyboardGestureMode::queuedAutocompleteTab ||
            gesture.mode == ConsumedKeyboardGestureMode::pendingAutocomplete) {
            autocompleteGestures.push_back(gestureID);
        }
    }
    for (auto gestureID : autocompleteGestures) resolveAsAccepted(gestureID);

    std::erase_if(intents_, [](const OrderedInputIntent& intent) {
        auto keyboard = intent.keyboard();
        return keyboard && keyboard->purpose != OrderedKeyboardIntentPurpose::hostReplay;
    });

    std::vector<KeyboardGestureID> hostReplayGestures;
    for (const auto& [gestureID, gesture] : consumedGestures_) {
        if (gesture.mode == ConsumedKeyboardGestureMode::hostReplay) hostReplayGestures.push_back(gestureID);
    }
    for (auto gestureID : hostReplayGestures) resolveForHostReplay(gestureID, std::nullopt);
}

void GestureResolution::replayHeldKeysWithoutEmission() {
    for (auto& intent : intents_) {
        if (auto keyboard = intent.keyboard()) {
            keyboard->purpose = OrderedKeyboardIntentPurpose::hostReplay;
            stripSemanticKeyDown(*keyboard);
        }
    }
}

void GestureResolution::replayGesturesWithoutEmission() {
    for (auto& [gestureID, gesture] : consumedGestures_) {
        if (gesture.mode != ConsumedKeyboardGestureMode::discardThroughKeyUp) {
            gesture.mode = ConsumedKeyboardGestureMode::hostReplay;
        }
        gesture.emitsSemanticKeyDowns = false;
    }
}

void GestureResolution::replayGesturesAfterFailOpen(const std::unordered_set<KeyboardGestureID>& acceptingTabs) {
    for (auto entry = consumedGestures_.begin(); entry != consumedGestures_.end();) {
        auto& gesture = entry->second;
        if (acceptingTabs.contains(entry->first)) {
            if (gesture.isClosed) {
                entry = consumedGestures_.erase(entry);
                continue;
            }
            gesture.mode = ConsumedKeyboardGestureMode::discardThroughKeyUp;
        } else if (gesture.mode != ConsumedKeyboardGestureMode::discardThroughKeyUp) {
            gesture.mode = ConsumedKeyboardGestureMode::hostReplay;
        }
        gesture.emitsSemanticKeyDowns = false;
        ++entry;
    }
}

PointerEventReplay GestureResolution::takeFrontPointer() {
    PointerEventReplay pointer = *intents_.front().pointer();
    intents_.erase(intents_.begin());
    return pointer;
}

void GestureResolution::replayFrontForHost(std::optional<bool> emitsSemanticKeyDowns) {
    resolveForHostReplay(intents_.front().keyboard()->gestureID, emitsSemanticKeyDowns);
    auto& resolved = *intents_.front().keyboard();
    if (resolved.purpose == OrderedKeyboardIntentPurpose::queuedAutocompleteTab) {
        resolved.purpose = OrderedKeyboardIntentPurpose::hostReplay;
        if (emitsSemanticKeyDowns == false) stripSemanticKeyDown(resolved);
    }
}

GestureResolution::HostReplayRun GestureResolution::hostReplayRun() const {
    HostReplayRun run;
    for (const auto& candidate : intents_) {
        auto keyboard = candidate.keyboard();
        if (!keyboard || keyboard->purpose != OrderedKeyboardIntentPurpose::hostReplay) break;
        run.invalidatesDrawnSuggestion = run.invalidatesDrawnSuggestion || keyboard->invalidatesPhysicalSuggestion;
        ++run.length;
    }
    return run;
}

GestureResolution::TakenRun GestureResolution::takeFront(size_t length) {
    TakenRun taken;
    taken.deliveries.reserve(length);
    taken.invalidationFlags.reserve(length);
    for (size_t index = 0; index < length; ++index) {
        auto keyboard = intents_[index].keyboard();
        taken.deliveries.push_back(std::move(keyboard->delivery));
        taken.invalidationFlags.push_back(keyboard->invalidatesPhysicalSuggestion);
    }
    intents_.erase(intents_.begin(), intents_.begin() + static_cast<std::ptrdiff_t>(length));
    return taken;
}

void GestureResolution::restoreAhead(std::vector<OrderedInputIntent> restored) {
    intents_.insert(intents_.begin(), std::make_move_iterator(restored.begin()), std::make_move_iterator(restored.end()));
}

std::vector<OrderedInputIntent> GestureResolution::takeAll() {
    std::vector<OrderedInputIntent> taken = std::move(intents_);
    intents_.clear();
    return taken;
}

}  // namespace corvaline::tabcapture
