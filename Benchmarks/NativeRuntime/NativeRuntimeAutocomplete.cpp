#include "Benchmarks/NativeRuntime/NativeRuntimeStack.h"

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

namespace corvaline::benchmarks::native_runtime {

namespace {

Async<void> modelIdle(std::shared_ptr<AutocompletePipeline> pipeline) { co_await pipeline->waitForModelIdle(); }

}  // namespace

Task<void> RoutedRuntimes::waitForSlackModelIdle() const {
    return Task<void>::start([autocomplete = slackAutocomplete]() -> Async<void> { co_await modelIdle(autocomplete); });
}

}  // namespace corvaline::benchmarks::native_runtime
