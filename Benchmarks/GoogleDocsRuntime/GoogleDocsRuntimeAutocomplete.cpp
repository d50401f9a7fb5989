#include "Benchmarks/GoogleDocsRuntime/GoogleDocsRuntimeStack.h"

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

namespace corvaline::benchmarks::docs_runtime {

namespace {

Async<void> modelIdle(std::shared_ptr<AutocompletePipeline> pipeline) { co_await pipeline->waitForModelIdle(); }

}  // namespace

Task<void> RoutedRuntimes::waitForChromeModelIdle() const {
    return Task<void>::start([autocomplete = chromeAutocomplete]() -> Async<void> { co_await modelIdle(autocomplete); });
}

}  // namespace corvaline::benchmarks::docs_runtime
