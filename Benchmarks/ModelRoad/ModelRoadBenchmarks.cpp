#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "Benchmarks/ModelRoad/ModelRoad.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"

namespace corvaline::model_road {
namespace CORVALINE_FILE_LOCAL {

// The previous equivalent request ran in the same scope and was reset with `policy` while it
// was generating; timed: the next update until its 5-token answer is applied and a suggestion is on
// screen (the top-up requests that follow are not timed). Also reported: the time until the first
// proven prefix is on screen.
void updateToShownSuggestion(benchmark::State& state, AutocompleteCancellationCachePolicy policy) {
    prepareModel();
    Road road;
    double firstShownSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        road.update();
        if (!drainUntil([&] { return road.shown(); })) {
            state.SkipWithError("the model showed no suggestion for the draft");
            break;
        }
        road.reset(policy);
        road.waitForModelIdle();
        // A run that had already ended before the reset kept its cache; drop it as the policy says.
        if (policy == AutocompleteCancellationCachePolicy::invalidateCache) road.cancelExecution(policy);
        MainRunLoop::shared().drainReady();
        road.clearAnswered();
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        road.update();
        const bool shown = drainUntil([&] { return road.shown(); });
        const auto firstShown = std::chrono::steady_clock::now();
        if (!shown || !drainUntil([&] { return road.answered(); })) {
            state.SkipWithError("the model showed no suggestion for the draft");
            break;
        }
        // The outcome is applied on the main thread, within a few turns.
        for (int turn = 0; turn < 4; ++turn) MainRunLoop::shared().drainReady();
        if (!road.shown()) state.SkipWithError("no suggestion shown for the answer");

        state.PauseTiming();
        firstShownSeconds += std::chrono::duration<double>(firstShown - started).count();
        road.waitForModelIdle();
        road.reset(AutocompleteCancellationCachePolicy::invalidateCache);
        road.waitForModelIdle();
        road.cancelExecution(AutocompleteCancellationCachePolicy::invalidateCache);
        state.ResumeTiming();
    }
    state.counters["first_shown_ms"] =
        benchmark::Counter(firstShownSeconds * 1000.0 / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
}

void updateToShownSuggestionWithPreservedCache(benchmark::State& state) {
    updateToShownSuggestion(state, AutocompleteCancellationCachePolicy::preserveCache);
}
BENCHMARK(updateToShownSuggestionWithPreservedCache)->UseRealTime()->Unit(benchmark::kMicrosecond);

void updateToShownSuggestionWithInvalidatedCache(benchmark::State& state) {
    updateToShownSuggestion(state, AutocompleteCancellationCachePolicy::invalidateCache);
}
BENCHMARK(updateToShownSuggestionWithInvalidatedCache)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline::model_road
