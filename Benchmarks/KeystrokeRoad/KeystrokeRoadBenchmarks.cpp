// The road of one keystroke on the simulated desktop, as the end-to-end tests build it: the real
// tap thread, gate, input controller, runtime adapter, pipeline, panel and keyboard injector, the
// scripted engine backend answering at once (the model's own time is the engine benchmark's).
// Each iteration starts, untimed, from ghost text on screen. The time reported is the system's
// own: the main thread's from the key's arrival in the ordered stream, without the simulated
// input system's hand-over of each key event to and from the tap thread, whose average is
// reported apart ("tapDeliveryUs", the key's down and up together). The accessibility requests
// the road made are counted per iteration from the simulated host's accounting.

#include "Benchmarks/KeystrokeRoad/KeystrokeRoadDesk.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Tests/EndToEnd/KeystrokeRoadWorld.h"

#include "Platform/EventServices/SimulatedHIDSource.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvaline::keystroke_road {
namespace CORVALINE_FILE_LOCAL {

using eventservices::SimulatedHIDSource;
using Clock = std::chrono::steady_clock;
using Desk = KeystrokeRoadDesk;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

constexpr uint16_t tabKey = 48;

// Types the suggestion's next character. `projectionOnly`: the time until the ghost text moved,
// else until the key's refresh has settled too.
void typedCharacter(benchmark::State& state, bool projectionOnly) {
    Desk desk;
    std::optional<Clock::time_point> projected;
    std::optional<size_t> requestsAtProjection;
    std::string expected;
    desk.stack().output->willRender = [&](const SuggestionDisplayPlan& plan) {
        // The rest of the suggestion, with any units it now reveals after a word ends.
        if (!projected && plan.suggestionText().starts_with(expected)) {
            projected = Clock::now();
            requestsAtProjection = desk.requests();
        }
    };
    double requests = 0;
    double requestsBeforeProjection = 0;
    double tapDelivery = 0;
    for (auto _ : state) {
        if (desk.ghostText().size() < 2 && !desk.suggest()) {
            state.SkipWithError("no ghost text");
            break;
        }
        const std::string ghost = desk.ghostText();
        expected = ghost.substr(1);
        projected.reset();
        desk.clearRequests();
        const std::u16string key(1, static_cast<char16_t>(ghost[0]));
        const auto start = Clock::now();
        const auto delivery = desk.timedPress(SimulatedHIDSource::keyFor(key[0])->keyCode, 0, key);
        if (!delivery) {
            state.SkipWithError("the key did not settle");
            break;
        }
        const auto end = Clock::now();
        if (!projected || !desk.ghostText().starts_with(expected)) {
            state.SkipWithError("the ghost text did not advance");
            break;
        }
        // The key-up's hand-over comes after the projection.
        state.SetIterationTime(projectionOnly ? seconds(*projected - start - delivery->down)
                                              : seconds(end - start - delivery->both()));
        tapDelivery += seconds(delivery->both()) * 1e6;
        requests += static_cast<double>(desk.requests());
        requestsBeforeProjection += static_cast<double>(*requestsAtProjection);
    }
    state.counters["tapDeliveryUs"] = benchmark::Counter(tapDelivery, benchmark::Counter::kAvgIterations);
    state.counters["axRequestsPerKeystroke"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
    state.counters["axRequestsBeforeProjection"] =
        benchmark::Counter(requestsBeforeProjection, benchmark::Counter::kAvgIterations);
}

void projectedKeystroke(benchmark::State& state) { typedCharacter(state, true); }
void keystrokeWithSurfaceRefresh(benchmark::State& state) { typedCharacter(state, false); }

// Tab on a fresh suggestion, until its first unit is typed into the field and the road is idle,
// the refresh that follows included.
void acceptedTab(benchmark::State& state) {
    Desk desk;
    double requests = 0;
    double tapDelivery = 0;
    for (auto _ : state) {
        if (!desk.suggest()) {
            state.SkipWithError("no ghost text");
            break;
        }
        desk.clearRequests();
        const auto start = Clock::now();
        const auto delivery = desk.timedPress(tabKey, 0, u"\t");
        if (!delivery) {
            state.SkipWithError("the Tab did not settle");
            break;
        }
        const auto end = Clock::now();
        if (desk.field() != kDraft + "ated") {
            state.SkipWithError("the Tab typed nothing");
            break;
        }
        state.SetIterationTime(seconds(end - start - delivery->both()));
        tapDelivery += seconds(delivery->both()) * 1e6;
        requests += static_cast<double>(desk.requests());
    }
    state.counters["tapDeliveryUs"] = benchmark::Counter(tapDelivery, benchmark::Counter::kAvgIterations);
    state.counters["axRequestsPerTab"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
}

BENCHMARK(projectedKeystroke)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(keystrokeWithSurfaceRefresh)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(acceptedTab)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace corvaline::keystroke_road

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
