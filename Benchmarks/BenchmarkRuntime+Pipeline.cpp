// The autocomplete pipeline of the timed runtime: found under its product pipeline, and waited
// for until its model work is done.

#include "Benchmarks/BenchmarkRuntime.h"

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"

namespace corvaline::benchmarks {

namespace {

// The runtime's product pipeline: the app's pipeline over the autocomplete one.
const std::shared_ptr<WritingAutocompleteRuntimePipeline>& productPipelineOf(const NativeAppRuntimeAdapter& runtime) {
    return runtime.pipeline();
}

Async<void> modelIdle(std::shared_ptr<AutocompletePipeline> pipeline) { co_await pipeline->waitForModelIdle(); }

}  // namespace

std::shared_ptr<AutocompletePipeline> autocompleteOf(const std::shared_ptr<NativeAppRuntimeAdapter>& runtime) {
    return productPipelineOf(*runtime)->autocomplete();
}

Task<void> RoutedRuntimes::waitForTimedModelIdle() const {
    return Task<void>::start([autocomplete = timedAutocomplete]() -> Async<void> { co_await modelIdle(autocomplete); });
}

}  // namespace corvaline::benchmarks
