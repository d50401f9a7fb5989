#pragma once

// A fake event tap that asks the gate about each event in the keyboard provider's order, a
// recording delivery handler, and a harness that owns a gate on the test executor's virtual time.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "InputEvents/Implementation/KeyboardGestureTracker.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <cctype>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {

inline constexpr uint16_t tabKeyCode = 48;

inline SuggestionAcceptanceCaptureContract acceptanceCapture(
    std::string text, SuggestionAcceptanceDispatchReadiness readiness = SuggestionAcceptanceDispatchReadiness::ready,
    uint64_t displayID = 1) {
    return {.token = *SuggestionAcceptanceToken::make(displayID, "surface-1", 1, 1, std::move(text)),
            .dispatchReadiness = readiness};
}

// What the delivery handler was given, flattened for comparison.
struct RecordedDelivery {
    enum class Kind { keyboard,
                      pointer,
                      capturedTab };
    Kind kind;
    // Keyboard: one entry per replayed event, "a" for the key-down of 'a', "a^" for its key-up.
    std::vector<std::string> events;
    // Keyboard: the events whose key-down was emitted.
    std::vector<std::string> emitted;
    uint64_t pointerSequence = 0;
};

// Key codes of the fake tap: 100 + the character, and the Tab key.
inline std::string describe(const KeyboardEventReplay& replay) {
    std::string name = replay.keyCode == tabKeyCode ? "tab" : std::string(1, static_cast<char>(replay.keyCode - 100));
    return replay.phase.isKeyDown() ? name : name + "^";
}

// Records every delivery; answers with scripted results (true once the script is spent).
// Runs under the gate's lock: it only records.
class RecordingDelivery {
public:
    RuntimeTabCaptureGate::OrderedInputDeliveryHandler handler() {
        return [this](const RuntimeOrderedInputDelivery& delivery, const std::shared_ptr<EventPostReplayAuthorization>&) {
            return record(delivery);
        };
    }

    void scriptResults(std::vector<bool> results) {
        state_.withLock([&](State& state) { state.results.assign(results.begin(), results.end()); });
    }
    std::vector<RecordedDelivery> deliveries() const {
        return state_.withLock([](const State& state) { return state.deliveries; });
    }
    size_t count() const {
        return state_.withLock([](const State& state) { return state.deliveries.size(); });
    }
    std::vector<uint64_t> attemptUptimes() const {
        return state_.withLock([](const State& state) { return state.attemptUptimes; });
    }
    // What reached the app, in order: the events of successful replays, and those the test
    // notes as passed by the tap (notePassed).
    std::vector<std::string> appReceived() const {
        return state_.withLock([](const State& state) { return state.appReceived; });
    }
    void notePassed(std::string event) {
        state_.withLock([&](State& state) { state.appReceived.push_back(std::move(event)); });
    }
    // The key-downs emitted into the ordered stream by successful deliveries, oldest first.
    std::vector<KeystrokeEvent> takeEmittedKeyDowns() {
        return state_.withLock([](State& state) {
            std::vector<KeystrokeEvent> taken(state.emittedKeyDowns.begin(), state.emittedKeyDowns.end());
            state.emittedKeyDowns.clear();
            return taken;
        });
    }

private:
    struct State {
        std::deque<bool> results;
        std::vector<RecordedDelivery> deliveries;
        std::vector<uint64_t> attemptUptimes;
        std::deque<KeystrokeEvent> emittedKeyDowns;
        std::vector<std::string> appReceived;
    };

    bool record(const RuntimeOrderedInputDelivery& delivery) {
        return state_.withLock([&](State& state) {
            RecordedDelivery recorded{.kind = RecordedDelivery::Kind::keyboard, .events = {}, .emitted = {}};
            std::vector<KeystrokeEvent> emitted;
            if (auto keyboard = delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
                for (const auto& entry : keyboard->deliveries) {
                    recorded.events.push_back(describe(entry.replay));
                    if (entry.semanticKeyDownToEmit) {
                        recorded.emitted.push_back(recorded.events.back());
                        emitted.push_back(*entry.semanticKeyDownToEmit);
                    }
                }
            } else if (auto pointer = delivery.as<RuntimeOrderedInputDelivery::ReplayPointer>()) {
                recorded.kind = RecordedDelivery::Kind::pointer;
                recorded.pointerSequence = pointer->replay.sequence;
            } else if (auto tab = delivery.as<RuntimeOrderedInputDelivery::EmitCapturedTab>()) {
                recorded.kind = RecordedDelivery::Kind::capturedTab;
                emitted.push_back(tab->keyDown);
            }
            bool result = true;
            if (!state.results.empty()) {
                result = state.results.front();
                state.results.pop_front();
            }
            state.attemptUptimes.push_back(Clock::uptimeNanoseconds());
            if (result) {
                state.emittedKeyDowns.insert(state.emittedKeyDowns.end(), emitted.begin(), emitted.end());
                if (recorded.kind == RecordedDelivery::Kind::pointer) {
                    state.appReceived.push_back("click");
                } else {
                    state.appReceived.insert(state.appReceived.end(), recorded.events.begin(), recorded.events.end());
                }
            }
            state.deliveries.push_back(std::move(recorded));
            return result;
        });
    }

    Locked<State> state_;
};

// Asks the gate about each event as the input gateway's keyboard provider does, with gesture
// identities from a real gesture tracker.
class FakeTap {
public:
    FakeTap(RuntimeTabCaptureGate& gate, int32_t processIdentifier) : gate_(gate), processIdentifier_(processIdentifier) {}

    RuntimeInputCaptureLease lease;

    KeystrokeEvent keystroke(KeystrokeType type, uint16_t keyCode, std::optional<std::string> characters,
                             KeyboardModifierFlags modifiers = {}, bool isAutorepeat = false,
                             std::optional<int32_t> target = std::nullopt) {
        KeystrokeEvent event;
        event.timestamp = static_cast<double>(++clock_);
        event.sourceTimestampUptimeNanoseconds = clock_ * 1000;
        event.capturedUptimeNanoseconds = clock_ * 1000 + 1;
        event.targetProcessIdentifier = target ? target : std::optional(processIdentifier_);
        event.keyCode = keyCode;
        event.characters = std::move(characters);
        event.modifiers = modifiers;
        event.type = std::move(type);
        event.isAutorepeat = isAutorepeat;
        return event;
    }
    KeystrokeEvent character(char c, KeyboardModifierFlags modifiers = {}) {
        return keystroke(KeystrokeType::character(std::string(1, c)), keyCodeFor(c), std::string(1, c), modifiers);
    }
    KeystrokeEvent tab(KeyboardModifierFlags modifiers = {}, bool isAutorepeat = false,
                       std::optional<int32_t> target = std::nullopt) {
        return keystroke(KeystrokeType::tab(), tabKeyCode, std::string("\t"), modifiers, isAutorepeat, target);
    }

    // The key-down of `event`; an autorepeat continues the key's open gesture.
    KeystrokeEventDisposition press(const KeystrokeEvent& event) {
        auto tracked = tracker_.track(event.keyCode, KeyboardEventPhase::keyDown(event.isAutorepeat), false, std::nullopt);
        lastKeyDownGesture_ = tracked.id;
        KeyboardEventCapture capture{.replay = replay(event.keyCode, KeyboardEventPhase::keyDown(event.isAutorepeat), tracked),
                                     .semanticKeyDown = event};
        return dispose(capture);
    }
    KeystrokeEventDisposition release(uint16_t keyCode) {
        auto tracked = tracker_.track(keyCode, KeyboardEventPhase::keyUp(), false, std::nullopt);
        KeyboardEventCapture capture{.replay = replay(keyCode, KeyboardEventPhase::keyUp(), tracked), .semanticKeyDown = {}};
        return dispose(capture);
    }
    // Press and release: the key-down's disposition.
    KeystrokeEventDisposition type(const KeystrokeEvent& event) {
        auto answer = press(event);
        release(event.keyCode);
        return answer;
    }

    PointerEventDisposition pointer(PointerEventPhase phase, uint64_t gestureIdentifier) {
        PointerEventReplay replay{.phase = phase,
                                  .targetProcessIdentifier = processIdentifier_,
                                  .button = PointerEventButton::primary,
                                  .hasAnyModifier = false,
                                  .clickCount = 1,
                                  .sequence = ++pointerSequence_,
                                  .gestureIdentifier = gestureIdentifier,
                                  .mouseEventNumber = static_cast<int64_t>(pointerSequence_),
                                  .screenLocation = {},
                                  .focusBoundarySnapshot = {},
                                  .physicalInputCaptureSnapshot = {},
                                  .eventTypeRawValue = 1,
                                  .eventData = {}};
        return gate_.pointerEventDisposition(replay, lease);
    }
    uint64_t lastPointerSequence() const { return pointerSequence_; }
    KeyboardGestureID lastKeyDownGesture() const { return lastKeyDownGesture_; }

    // The keyboard provider's order of questions.
    KeystrokeEventDisposition dispose(const KeyboardEventCapture& capture) {
        if (auto answer = gate_.dispositionForConsumedGestureContinuation(capture)) return *answer;
        if (gate_.holdRawKeyboardEventBehindOrderedInputIfNeeded(capture, lease)) {
            return KeystrokeEventDisposition::consumeWithoutEmit;
        }
        if (!capture.semanticKeyDown) return KeystrokeEventDisposition::passThroughWithoutEmit;
        const KeystrokeEvent& key = *capture.semanticKeyDown;
        const bool command = key.modifiers.contains(KeyboardModifierFlags::command);
        const bool control = key.modifiers.contains(KeyboardModifierFlags::control);
        if (key.type.is<KeystrokeType::Character>() && command && key.characters) {
            std::string lower;
            for (char c : *key.characters) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if ((lower == "c" || lower == "v" || lower == "x") &&
                gate_.holdClipboardCommandDuringProtectedPasteboardLease(capture, lease)) {
                return KeystrokeEventDisposition::consumeWithoutEmit;
            }
        }
        if (!key.isGenericHostTextMutation()) {
            if (gate_.holdNonTabEventBehindOrderedInputIfNeeded(capture, lease)) {
                return KeystrokeEventDisposition::consumeWithoutEmit;
            }
        } else {
            if (gate_.beginTextMutation(capture, lease)) return KeystrokeEventDisposition::consumeWithoutEmit;
            return gate_.disposition(capture, lease);
        }
        const bool plainTab = key.type.is<KeystrokeType::Tab>() && !key.modifiers.contains(KeyboardModifierFlags::shift) &&
                              !control && !key.modifiers.contains(KeyboardModifierFlags::option) && !command &&
                              !key.modifiers.contains(KeyboardModifierFlags::function);
        if ((key.type.is<KeystrokeType::Character>() && !command && !control) || plainTab ||
            key.type.is<KeystrokeType::Modifier>() || key.type.is<KeystrokeType::SystemKey>()) {
            return gate_.disposition(capture, lease);
        }
        gate_.clearVisibleAcceptance(lease, std::nullopt);
        return gate_.disposition(capture, lease);
    }

private:
    static uint16_t keyCodeFor(char c) { return static_cast<uint16_t>(100 + static_cast<unsigned char>(c)); }

    KeyboardEventReplay replay(uint16_t keyCode, KeyboardEventPhase phase, const KeyboardGestureTracker::Tracked& tracked) {
        return KeyboardEventReplay{.gestureID = tracked.id,
                                   .phase = phase,
                                   .closesGesture = tracked.closesGesture,
                                   .keyCode = keyCode,
                                   .targetProcessIdentifier = processIdentifier_,
                                   .requiresHIDReplay = tracked.requiresHIDReplay,
                                   .eventTypeRawValue = 10,
                                   .eventData = {}};
    }

    RuntimeTabCaptureGate& gate_;
    int32_t processIdentifier_;
    KeyboardGestureTracker tracker_;
    uint64_t clock_ = 0;
    uint64_t pointerSequence_ = 0;
    KeyboardGestureID lastKeyDownGesture_;
};

// A gate on the test executor, with publisher "P" active on a target process and the delivery
// and barrier handlers registered.
struct GateHarness {
    static constexpr int32_t processIdentifier = 4242;
    inline static const std::string publisher = "P";

    TestExecutor executor;
    RecordingDelivery delivery;
    Locked<std::vector<RuntimeOrderedInputBarrierResolution>> barriers;
    std::shared_ptr<RuntimeTabCaptureGate> gate;
    FakeTap tap;

    explicit GateHarness(RuntimeTabCaptureGate::HeldInputBounds bounds = {})
        : gate(RuntimeTabCaptureGate::make(bounds)), tap(*gate, processIdentifier) {
        tap.lease = gate->setOrderedInputDeliveryHandler(
            [] { return std::shared_ptr<EventPostReplayAuthorization>(); }, delivery.handler(),
            [this](const RuntimeOrderedInputBarrierResolution& resolution) {
                barriers.withLock([&](auto& list) { list.push_back(resolution); });
            });
        gate->activatePublisher(publisher);
        gate->updateTarget(processIdentifier, publisher);
        executor.runUntilIdle();
    }

    std::vector<RuntimeOrderedInputBarrierResolution> barrierRequests() {
        return barriers.withLock([](auto& list) { return list; });
    }

    // Publisher P draws ghost text whose next Tab accepts `capture`.
    void drawSuggestion(const SuggestionAcceptanceCaptureContract& capture) {
        auto claim = gate->capturePhysicalDisplayClaim();
        auto outcome = gate->commitPhysicalDisplayChange(claim, capture, publisher, std::nullopt,
                                                         [] { return SuggestionPhysicalDisplayMutationOutcome::visible; });
        (void)outcome;
        executor.runUntilIdle();
    }
    SuggestionPhysicalDisplayCommitOutcome clearDrawnSuggestion() {
        auto claim = gate->capturePhysicalDisplayClaim();
        return gate->commitPhysicalDisplayChange(claim, std::nullopt, publisher, std::nullopt,
                                                 [] { return SuggestionPhysicalDisplayMutationOutcome::empty; });
    }
    uint64_t acceptanceEpoch() { return gate->capturePhysicalDisplayClaim().acceptanceEpoch; }

    // The main thread finishes every key-down the deliveries emitted so far.
    void finishEmittedKeys() {
        for (const auto& key : delivery.takeEmittedKeyDowns()) gate->finishOrderedTextMutation(key);
        executor.runUntilIdle();
    }
};

}  // namespace corvaline::testing
