#pragma once

// The Tab capture gate's held input and the key gestures it consumed: the events it holds, in
// the order typed, and for each gesture whose key-down it consumed what becomes of its later
// events (replayed to the app, queued as an autocomplete Tab, pending an acceptance, or
// discarded through the key-up).
//
// Its rules: held input keeps the order typed, and only its front is ever taken out, except for
// the events of a gesture resolved as accepted, which go with their gesture; an event of a
// consumed gesture follows its gesture; a gesture whose closing event was seen is forgotten once
// it is resolved. The gate holds it under its lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvaline::tabcapture {

class GestureResolution final {
public:
    // --- Held input ---
    bool hasHeldInput() const { return !intents_.empty(); }
    size_t heldCount() const { return intents_.size(); }
    const std::vector<OrderedInputIntent>& intents() const { return intents_; }
    const OrderedInputIntent& front() const { return intents_.front(); }
    // Every held event is a key that leaves the drawn suggestion alone.
    bool keepsDrawnSuggestion() const;
    void hold(OrderedKeyboardIntent intent) { intents_.push_back(OrderedInputIntent{std::move(intent)}); }
    void holdPointer(PointerEventReplay replay) { intents_.push_back(OrderedInputIntent{std::move(replay)}); }

    // --- Consumed gestures ---
    bool isConsumed(KeyboardGestureID gestureID) const { return consumedGestures_.contains(gestureID); }
    void consume(KeyboardGestureID gestureID, ConsumedKeyboardGesture gesture) {
        consumedGestures_.insert_or_assign(gestureID, std::move(gesture));
    }
    // A Tab's gesture, pending its acceptance, and its key event held with it.
    void holdPendingAutocompleteTab(const KeyboardEventCapture& capture, KeyboardReplayDestination destination,
                                    bool emitsSemanticKeyDowns, std::optional<KeystrokeEvent> keyDownToEmit,
                                    std::optional<uint64_t> hostTextMutationGeneration);

    // What became of an event of a gesture the gate consumed.
    enum class Continuation : uint8_t {
        // No gesture of the gate's.
        notConsumed,
        // Its gesture is discarded through the key-up.
        discarded,
        // Held behind its gesture's events.
        held,
    };
    Continuation continueGesture(const KeyboardEventCapture& capture);
    // After failing open: the event's consumed gesture, which is forgotten when the event closes
    // it; none when it has none.
    std::optional<ConsumedKeyboardGesture> endGestureAfterFailOpen(const KeyboardEventCapture& capture);
    // Drops the event and, unless it closes its gesture, every later event of it.
    void discardNewGestureThroughKeyUp(const KeyboardEventCapture& capture);

    // --- Resolution ---
    // Its held events are removed, never replayed, and its later events discarded.
    void resolveAsAccepted(KeyboardGestureID gestureID);
    // Its held events, and later ones, are replayed to the app; with their key-downs emitted as
    // `emitsSemanticKeyDowns` says, or as the gesture did so far.
    void resolveForHostReplay(KeyboardGestureID gestureID, std::optional<bool> emitsSemanticKeyDowns);
    // The gesture's key-down was emitted: it waits for the acceptance without emitting again.
    void markPendingAfterSemanticEmission(KeyboardGestureID gestureID);
    // At a focus boundary autocomplete gestures are resolved as accepted and replayed ones go on
    // as replay: nothing held is pending an acceptance any more.
    void terminalizeForBoundary();
    // Held keys are replayed to the app without their key-downs.
    void replayHeldKeysWithoutEmission();
    // Once the pipeline stopped no gesture emits key-downs, and every one not discarded replays.
    void replayGesturesWithoutEmission();
    // After failing open: held plain Tabs at the withdrawn ghost text (`acceptingTabs`) are
    // discarded through their key-ups, every other gesture replays without emitting.
    void replayGesturesAfterFailOpen(const std::unordered_set<KeyboardGestureID>& acceptingTabs);

    // --- The drain, at the front of held input ---
    PointerEventReplay takeFrontPointer();
    // The front's gesture goes on as replay; a front left without its gesture's entry is
    // rewritten too, so the drain always moves on.
    void replayFrontForHost(std::optional<bool> emitsSemanticKeyDowns);
    struct HostReplayRun {
        size_t length = 0;
        bool invalidatesDrawnSuggestion = false;
    };
    // The host replays at the front.
    HostReplayRun hostReplayRun() const;
    struct TakenRun {
        std::vector<KeyboardEventReplayDelivery> deliveries;
        // Whether each invalidates the drawn suggestion.
        std::vector<bool> invalidationFlags;
    };
    TakenRun takeFront(size_t length);
    // Input held again after its delivery failed, ahead of what was held meanwhile.
    void restoreAhead(std::vector<OrderedInputIntent> restored);
    std::vector<OrderedInputIntent> takeAll();

private:
    void removeKeyboardIntents(KeyboardGestureID gestureID);
    void discard(KeyboardGestureID gestureID);

    // Held input, in the order typed.
    std::vector<OrderedInputIntent> intents_;
    std::unordered_map<KeyboardGestureID, ConsumedKeyboardGesture> consumedGestures_;
};

}  // namespace corvaline::tabcapture
