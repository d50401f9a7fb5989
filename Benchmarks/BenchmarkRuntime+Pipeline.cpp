#include "Benchmarks/BenchmarkRuntime.h"

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

namespace corvaline::benchmarks {

namespace {

// The runtime's product pipeline: the app's pipeline over the autocomplete one.
const std::shared_ptr<WritingAutocompleteRuntimePipeline>& productPipelineOf(const NativeAppRuntimeAdapter& runtime) {
    return runtime.pipeline();
}

}  // namespace

std::shared_ptr<AutocompletePipeline> autocompleteOf(const std::shared_ptr<NativeAppRuntimeAdapter>& runtime) {
    return productPipelineOf(*runtime)->autocomplete();
}

}  // namespace corvaline::benchmarks
