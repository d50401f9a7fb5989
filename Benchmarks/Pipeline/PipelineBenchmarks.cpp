#include <benchmark/benchmark.h>

#include <memory>

#include "Benchmarks/Pipeline/PipelineFixture.h"

namespace corvaline::benchmarks::pipeline {
namespace CORVALINE_FILE_LOCAL {

// A full update of an empty session through the model's answer to the suggestion on screen.
void updateToShownSuggestion(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        state.ResumeTiming();
        fixture->update("Hello");
        fixture->drainUntilShown();
        state.PauseTiming();
        fixture->drain();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(updateToShownSuggestion);

// A proven prefix offered by the model, through the mailbox and the session, to its show applied.
void prefixOfferToAppliedShow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        fixture->holdAnswers();
        fixture->update("Hello");
        fixture->drain();
        state.ResumeTiming();
        fixture->offerProvenPrefix();
        fixture->drainUntilShown();
        state.PauseTiming();
        fixture->cancelHeldAnswer();
        fixture->drain();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(prefixOfferToAppliedShow);

}  // namespace
}  // namespace corvaline::benchmarks::pipeline
