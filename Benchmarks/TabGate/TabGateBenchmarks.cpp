#include <benchmark/benchmark.h>

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"

#include <chrono>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The gate's work on the event-tap thread for one key, paid by every key typed in any app: the
// questions the keyboard provider asks, in its order.

constexpr int32_t process = 4242;
constexpr uint16_t tabKeyCode = 48;
const std::string publisher = "P";

struct Bench {
    std::shared_ptr<RuntimeTabCaptureGate> gate = RuntimeTabCaptureGate::make();
    RuntimeInputCaptureLease lease;
    uint64_t nextGesture = 0;
    double clock = 0;

    Bench() {
        lease = gate->setOrderedInputDeliveryHandler(
            nullptr, [](const RuntimeOrderedInputDelivery&, const std::shared_ptr<EventPostReplayAuthorization>&) { return true; },
            [](const RuntimeOrderedInputBarrierResolution&) {});
        gate->activatePublisher(publisher);
        gate->updateTarget(process, publisher);
    }

    KeyboardEventCapture keyDown(KeystrokeType type, uint16_t keyCode, std::string characters) {
        KeystrokeEvent event;
        event.timestamp = ++clock;
        event.sourceTimestampUptimeNanoseconds = static_cast<uint64_t>(clock) * 1000;
        event.targetProcessIdentifier = process;
        event.keyCode = keyCode;
        event.characters = std::move(characters);
        event.type = std::move(type);
        return KeyboardEventCapture{
            .replay = KeyboardEventReplay{.gestureID = KeyboardGestureID::withRawValue(++nextGesture),
                                          .phase = KeyboardEventPhase::keyDown(false),
                                          .closesGesture = false,
                                          .keyCode = keyCode,
                                          .targetProcessIdentifier = process,
                                          .requiresHIDReplay = false,
                                          .eventTypeRawValue = 10,
                                          .eventData = {}},
            .semanticKeyDown = std::move(event)};
    }
    KeyboardEventCapture keyUp(const KeyboardEventCapture& down) {
        auto replay = down.replay;
        replay.phase = KeyboardEventPhase::keyUp();
        replay.closesGesture = true;
        return KeyboardEventCapture{.replay = std::move(replay), .semanticKeyDown = std::nullopt};
    }

    // The keyboard provider's order of questions (without input suspension).
    KeystrokeEventDisposition dispose(const KeyboardEventCapture& capture) {
        if (auto answer = gate->dispositionForConsumedGestureContinuation(capture)) return *answer;
        if (gate->holdRawKeyboardEventBehindOrderedInputIfNeeded(capture, lease)) return KeystrokeEventDisposition::consumeWithoutEmit;
        if (!capture.semanticKeyDown) return KeystrokeEventDisposition::passThroughWithoutEmit;
        const auto& key = *capture.semanticKeyDown;
        if (!key.isGenericHostTextMutation()) {
            if (gate->holdNonTabEventBehindOrderedInputIfNeeded(capture, lease)) return KeystrokeEventDisposition::consumeWithoutEmit;
            return gate->disposition(capture, lease);
        }
        if (gate->beginTextMutation(capture, lease)) return KeystrokeEventDisposition::consumeWithoutEmit;
        return gate->disposition(capture, lease);
    }
};

SuggestionAcceptanceCaptureContract capture(uint64_t displayID) {
    return {.token = *SuggestionAcceptanceToken::make(displayID, "surface-1", 1, 1, "ahead"),
            .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready};
}

template <class F>
double timed(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A character typed with nothing held and no suggestion: its key-down, then its key-up.
void characterWithNothingHeld(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        auto down = bench.keyDown(KeystrokeType::character("x"), 7, "x");
        benchmark::DoNotOptimize(bench.dispose(down));
        benchmark::DoNotOptimize(bench.dispose(bench.keyUp(down)));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(characterWithNothingHeld);

// The next character of a drawn suggestion: the key-down only. Between keys (not timed) the main
// thread processes the key and the session publishes the suggestion again.
void characterWithSuggestionVisible(benchmark::State& state) {
    Bench bench;
    uint64_t display = 1;
    auto claim = bench.gate->capturePhysicalDisplayClaim();
    bench.gate->commitPhysicalDisplayChange(claim, capture(display), publisher, std::nullopt,
                                            [] { return SuggestionPhysicalDisplayMutationOutcome::visible; });
    for (auto _ : state) {
        auto down = bench.keyDown(KeystrokeType::character("a"), 0, "a");
        KeystrokeEventDisposition answer{};
        state.SetIterationTime(timed([&] { answer = bench.dispose(down); }));
        benchmark::DoNotOptimize(answer);
        bench.gate->finishOrderedTextMutation(*down.semanticKeyDown);
        bench.dispose(bench.keyUp(down));
        bench.gate->setVisibleAcceptanceAvailable(capture(++display), std::nullopt);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(characterWithSuggestionVisible)->UseManualTime();

// The Tab that accepts a ready suggestion: the key-down only. Between Tabs (not timed) the
// acceptance is given up and the suggestion published again.
void capturedTab(benchmark::State& state) {
    Bench bench;
    uint64_t display = 1;
    bench.gate->setVisibleAcceptanceAvailable(capture(display), std::nullopt);
    for (auto _ : state) {
        auto down = bench.keyDown(KeystrokeType::tab(), tabKeyCode, "\t");
        KeystrokeEventDisposition answer{};
        state.SetIterationTime(timed([&] { answer = bench.dispose(down); }));
        if (answer != KeystrokeEventDisposition::consumeAndEmit) state.SkipWithError("the Tab was not captured");
        bench.dispose(bench.keyUp(down));
        bench.gate->setVisibleAcceptanceAvailable(std::nullopt, std::nullopt);
        bench.gate->setVisibleAcceptanceAvailable(capture(++display), std::nullopt);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(capturedTab)->UseManualTime();

// What the timing itself costs in the manually timed cases.
void clockReadings(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(timed([] {}));
}
BENCHMARK(clockReadings)->UseManualTime();

}  // namespace
}  // namespace corvaline
