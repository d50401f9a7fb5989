#include "Benchmarks/BenchmarkRuntime.h"

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

namespace corvaline::benchmarks {

namespace {

Async<void> modelIdle(std::shared_ptr<AutocompletePipeline> pipeline) { co_await pipeline->waitForModelIdle(); }

}  // namespace

Task<void> RoutedRuntimes::waitForTimedModelIdle() const {
    return Task<void>::start([autocomplete = timedAutocomplete]() -> Async<void> { co_await modelIdle(autocomplete); });
}

}  // namespace corvaline::benchmarks
