#pragma once

// What the input gateway tests share: a router that records what the controller asks of it, an
// event source whose stream, start and stop the test drives, and keys built like decoded ones.

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/Router/RuntimeInputEventHandling.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "InputEvents/Implementation/KeyboardGestureTracker.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "InputEvents/Protocols/KeystrokeEventSource.h"
#include "Application/UI/State/AppState.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {

inline const std::string slackBundleId = "com.tinyspeck.slackmacgap";

// Everything the controller asks of the router, one line per request in order, and the
// requests themselves. Resets finish at once.
class RecordingRouter final : public RuntimeInputEventHandling {
public:
    struct Handled {
        KeystrokeEvent event;
        std::optional<SuggestionOpportunity> opportunity;
        std::optional<std::string> targetBundleId;
    };
    struct Reset {
        std::string operation;  // "reset" or "resetActive"
        std::optional<std::string> surfaceID;
        RuntimeResetContext context;
    };

    std::vector<std::string> log;
    std::vector<Handled> handled;
    std::vector<RuntimeSurfaceProofRefresh> refreshes;
    std::vector<Reset> resets;
    std::vector<std::string> completions;
    int idleCancellations = 0;
    std::deque<RuntimePhysicalSuggestionClearSettlement> clearSettlements;

    // The diagnostic reasons of the resets, in order.
    std::vector<std::string> resetReasons() const {
        std::vector<std::string> reasons;
        for (const auto& reset : resets) reasons.push_back(reset.context.diagnosticReason);
        return reasons;
    }
    std::vector<std::string> handledCharacters() const {
        std::vector<std::string> characters;
        for (const auto& entry : handled) characters.push_back(entry.event.characters.value_or("?"));
        return characters;
    }

    std::optional<int32_t> protectedTargetProcessIdentifierForIndeterminateFrontmost() override { return std::nullopt; }
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) override { return 0; }
    Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> opportunity,
                       std::optional<std::string> targetBundleId) override {
        log.push_back("handle " + event.characters.value_or("?"));
        handled.push_back(Handled{std::move(event), std::move(opportunity), std::move(targetBundleId)});
        if (onHandle) onHandle();
        co_return;
    }

    // Runs inside every handle(), while the key is being processed.
    std::function<void()> onHandle;
    // While true, active resets wait for releaseResets(); every held reset must be released.
    bool holdResets = false;
    void releaseResets() {
        auto held = std::exchange(heldResets_, {});
        for (auto& continuation : held) continuation.resume();
    }
    size_t heldResetCount() const { return heldResets_.size(); }
    Async<void> observePointerEvent(PointerEventObservation event, std::optional<std::string>) override {
        log.push_back("pointer " + std::string(name(event.phase)) + " g" + std::to_string(event.gestureIdentifier));
        co_return;
    }
    void observeHostDeliveredPointerDrag(const PointerEventObservation& event, const std::optional<std::string>&) override {
        log.push_back("hostDrag " + std::to_string(event.mouseEventNumber.value_or(0)));
    }
    void inputResolutionDidComplete(const KeystrokeEvent& event, const std::optional<std::string>&) override {
        completions.push_back(event.characters.value_or("?"));
    }
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) override {
        log.push_back("refresh " + std::string(name(refresh.reason())));
        refreshes.push_back(std::move(refresh));
        co_return;
    }
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay(std::string publisherID) override {
        log.push_back("clear " + publisherID);
        auto settlement = RuntimePhysicalSuggestionClearSettlement::cleared;
        if (!clearSettlements.empty()) {
            settlement = clearSettlements.front();
            clearSettlements.pop_front();
        }
        co_return settlement;
    }
    void cancelIdleModelPreparationForInteractiveInput() override { ++idleCancellations; }
    void cancelActivePendingWork(const std::string&) override {}
    void cancelActivePendingWork(const RuntimeResetContext&) override {}
    Async<void> resetActive(std::string reason) override {
        co_await resetActive(RuntimeResetContext::legacy(std::move(reason)));
    }
    Async<void> resetActive(RuntimeResetContext context) override {
        log.push_back("resetActive " + context.diagnosticReason);
        resets.push_back(Reset{"resetActive", std::nullopt, std::move(context)});
        if (holdResets) {
            auto hold = [this](Continuation<void> continuation) { heldResets_.push_back(std::move(continuation)); };
            co_await withContinuation<void>(hold);
            log.push_back("resetActive done");
        }
    }
    Async<void> reset(std::optional<std::string> surfaceID, std::string reason) override {
        co_await reset(std::move(surfaceID), RuntimeResetContext::legacy(std::move(reason)));
    }
    Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) override {
        log.push_back("reset " + context.diagnosticReason);
        resets.push_back(Reset{"reset", std::move(surfaceID), std::move(context)});
        co_return;
    }

private:
    std::vector<Continuation<void>> heldResets_;
};

// An event source the test drives from the main thread: it records the order of the calls the
// controller makes, keeps the providers it was given, and yields what the test emits.
class FakeEventSource final : public KeystrokeEventSource {
public:
    std::vector<std::string> calls;
    std::optional<InputMonitorError::Case> startError;
    bool stopAnswer = true;
    // Runs inside start(), before it answers.
    std::function<void()> onStart;
    KeyboardDispositionProvider keyboardProvider;
    PointerDispositionProvider pointerProvider;
    bool streamTerminated = false;

    // Scripted replay answers, and what was replayed or emitted.
    KeyboardEventReplayResult keyboardReplayResult = KeyboardEventReplayResult::posted;
    PointerEventReplayResult pointerReplayResult = PointerEventReplayResult::posted;
    Locked<std::vector<std::vector<KeyboardEventReplayDelivery>>> keyboardReplays;
    Locked<std::vector<KeystrokeEvent>> emitted;

    void emit(PhysicalInputEvent event) { continuation_->yield(std::move(event)); }
    void emit(const KeystrokeEvent& keystroke) { emit(PhysicalInputEvent::keyboard(keystroke)); }

    Async<AsyncStream<PhysicalInputEvent>> physicalInputEvents() override {
        calls.push_back("physicalInputEvents");
        auto [stream, continuation] = AsyncStream<PhysicalInputEvent>::makeStream();
        continuation.setOnTermination([this](StreamTermination) { streamTerminated = true; });
        continuation_.emplace(std::move(continuation));
        co_return stream;
    }
    Async<void> start() override {
        calls.push_back("start");
        if (onStart) onStart();
        if (startError) throw InputMonitorError(*startError);
        co_return;
    }
    Async<bool> stop() override {
        calls.push_back("stop");
        if (stopAnswer && continuation_) continuation_->finish();
        co_return stopAnswer;
    }
    EventPostAccessStatus eventPostAccessStatus() override { return status; }
    EventPostAccessStatus status = EventPostAccessStatus::available();
    std::shared_ptr<EventPostReplayAuthorization> acquireEventPostReplayAuthorization() override { return nullptr; }
    KeyboardEventReplayResult replayConsumedKeyboardEvents(const std::vector<KeyboardEventReplayDelivery>& deliveries,
                                                           std::shared_ptr<EventPostReplayAuthorization>) override {
        keyboardReplays.withLock([&](auto& replays) { replays.push_back(deliveries); });
        return keyboardReplayResult;
    }
    PointerEventReplayResult replayConsumedPointerEvent(const PointerEventReplay&, std::shared_ptr<EventPostReplayAuthorization>,
                                                        std::function<void(const PointerEventReplay&)>) override {
        return pointerReplayResult;
    }
    void emitConsumedEvents(const std::vector<KeystrokeEvent>& keystrokes) override {
        emitted.withLock([&](auto& list) { list.insert(list.end(), keystrokes.begin(), keystrokes.end()); });
    }
    Async<void> setEventDispositionProvider(KeyboardDispositionProvider provider) override {
        calls.push_back("setEventDispositionProvider");
        keyboardProvider = std::move(provider);
        co_return;
    }
    Async<void> setPointerEventDispositionProvider(PointerDispositionProvider provider) override {
        calls.push_back("setPointerEventDispositionProvider");
        pointerProvider = std::move(provider);
        co_return;
    }

private:
    std::optional<AsyncStream<PhysicalInputEvent>::Continuation> continuation_;
};

// A key as the decoder makes it: a character (key code 100 + the character) for a process.
inline KeystrokeEvent key(std::string characters, KeyboardModifierFlags modifiers = {},
                          std::optional<int32_t> process = std::nullopt,
                          std::optional<HostFocusBoundaryCaptureFence::Snapshot> snapshot = std::nullopt) {
    static uint64_t clock = 0;
    KeystrokeEvent event;
    event.timestamp = static_cast<double>(++clock);
    event.sourceTimestampUptimeNanoseconds = clock * 1000;
    event.capturedUptimeNanoseconds = clock * 1000 + 1;
    event.targetProcessIdentifier = process;
    event.hostFocusBoundarySnapshot = snapshot;
    event.keyCode = static_cast<uint16_t>(100 + static_cast<unsigned char>(characters.empty() ? 0 : characters[0]));
    event.characters = characters;
    event.modifiers = modifiers;
    event.type = KeystrokeType::character(std::move(characters));
    return event;
}

// Hands key presses to a keyboard disposition provider as the event tap does, with gesture
// identities from a real tracker. Key codes as in key(); the key-down carries the keystroke.
class ProviderTap {
public:
    ProviderTap(KeystrokeEventSource::KeyboardDispositionProvider provider, int32_t processIdentifier)
        : provider_(std::move(provider)), processIdentifier_(processIdentifier) {}

    KeystrokeEventDisposition press(KeystrokeEvent event) {
        if (!event.targetProcessIdentifier) event.targetProcessIdentifier = processIdentifier_;
        auto phase = KeyboardEventPhase::keyDown(false);
        auto tracked = tracker_.track(event.keyCode, phase, false, std::nullopt);
        KeyboardEventCapture capture{.replay = replay(event.keyCode, phase, tracked), .semanticKeyDown = event};
        return provider_(capture);
    }
    KeystrokeEventDisposition release(uint16_t keyCode) {
        auto phase = KeyboardEventPhase::keyUp();
        auto tracked = tracker_.track(keyCode, phase, false, std::nullopt);
        KeyboardEventCapture capture{.replay = replay(keyCode, phase, tracked), .semanticKeyDown = std::nullopt};
        return provider_(capture);
    }
    // Press and release: the key-down's disposition.
    KeystrokeEventDisposition type(const KeystrokeEvent& event) {
        auto answer = press(event);
        release(event.keyCode);
        return answer;
    }

private:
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

    KeystrokeEventSource::KeyboardDispositionProvider provider_;
    int32_t processIdentifier_;
    KeyboardGestureTracker tracker_;
};

// A primary-button pointer event as the ordered stream carries it.
inline PointerEventObservation pointerEvent(PointerEventPhase phase, std::optional<int32_t> process, uint64_t gesture,
                                            int64_t mouseEventNumber,
                                            std::optional<HostFocusBoundaryCaptureFence::Snapshot> snapshot = std::nullopt) {
    static uint64_t sequence = 0;
    return PointerEventObservation(phase, process, PointerEventButton::primary, false, 1, ++sequence, gesture,
                                   mouseEventNumber, std::nullopt, snapshot, std::nullopt);
}
// The tap's replayable copy of the same event.
inline PointerEventReplay replayOf(const PointerEventObservation& observation) {
    return PointerEventReplay{.phase = observation.phase,
                              .targetProcessIdentifier = observation.targetProcessIdentifier,
                              .button = observation.button,
                              .hasAnyModifier = false,
                              .clickCount = 1,
                              .sequence = observation.sequence,
                              .gestureIdentifier = observation.gestureIdentifier,
                              .mouseEventNumber = observation.mouseEventNumber.value_or(0),
                              .screenLocation = {},
                              .focusBoundarySnapshot = observation.focusBoundarySnapshot,
                              .physicalInputCaptureSnapshot = std::nullopt,
                              .eventTypeRawValue = 6,
                              .eventData = {}};
}

// A Tab key as the decoder makes it.
inline KeystrokeEvent tabKey(std::optional<int32_t> process = std::nullopt) {
    auto event = key("\t", {}, process);
    event.keyCode = 48;
    event.type = KeystrokeType::tab();
    return event;
}

// Runs an asynchronous operation to its end on the test executor; result() rethrows its error.
inline Task<void> runToEnd(TestExecutor& executor, std::function<Async<void>()> operation) {
    auto task = Task<void>::start([operation = std::move(operation)]() -> Async<void> { co_await operation(); });
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    return task;
}

// A controller over the fake event source on a fresh desktop, on virtual time. Every key goes
// to Slack, and Slack is in front, unless the test changes `keyBundle` or `frontBundle`.
class FakeSourceControllerTest : public ::testing::Test {
protected:
    FakeSourceControllerTest() { desktop.reset(); }
    ~FakeSourceControllerTest() override {
        if (controller->isRunning()) stop();
        desktop.reset();
    }

    Task<void> start(bool userPaused = false) {
        return runToEnd(executor, [this, userPaused] {
            return controller->start(InputStartPreflightReport{.frontmostBundleId = slackBundleId}, appState, userPaused);
        });
    }
    void stop() {
        runToEnd(executor, [this] { return controller->stop(); }).result();
    }

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    std::shared_ptr<FakeEventSource> source = std::make_shared<FakeEventSource>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::optional<std::string> frontBundle = slackBundleId;
    // Where every key is addressed.
    std::optional<std::string> keyBundle = slackBundleId;
    std::shared_ptr<InputController> controller = makeController();

private:
    std::shared_ptr<InputController> makeController() {
        auto dependencies = InputGateDependencies::makeDefault();
        dependencies.frontmostBundleIdProvider = [this] { return frontBundle; };
        return InputController::make(
            source, router, gate, [this](const KeystrokeEvent&) { return keyBundle; }, nullptr,
            std::move(dependencies), [this] { return probeReport; });
    }

protected:
    // What a trial tap finds.
    InputEventAccessProbeReport probeReport = InputEventAccessProbeReport::available();
};

}  // namespace corvaline::testing
