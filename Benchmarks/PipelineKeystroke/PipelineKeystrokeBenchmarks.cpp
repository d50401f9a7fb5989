#include <benchmark/benchmark.h>

#include <memory>

#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixture.h"

namespace corvaline::benchmarks::pipeline_keystroke {
namespace CORVALINE_FILE_LOCAL {

// Every benchmark runs on the process's real main run loop, from the main thread. Each iteration
// starts, untimed, from a suggestion on screen; only the keystroke or the Tab is timed.

// The first character of the shown suggestion typed: projected onto the session and committed.
void projectedKeystrokeWithSuggestionShown(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        fixture->show();
        state.ResumeTiming();
        if (!fixture->typeSpace()) state.SkipWithError("the keystroke was not committed");
        state.PauseTiming();
        Fixture::drain();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(projectedKeystrokeWithSuggestionShown);

// One Tab: reservation, preparation, injection and the committed feedback.
void acceptNextUnit(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        fixture->show();
        fixture->takeAcceptanceToken();
        state.ResumeTiming();
        if (!fixture->acceptNext()) state.SkipWithError("the Tab was not accepted");
        state.PauseTiming();
        Fixture::drain();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(acceptNextUnit);

}  // namespace
}  // namespace corvaline::benchmarks::pipeline_keystroke
