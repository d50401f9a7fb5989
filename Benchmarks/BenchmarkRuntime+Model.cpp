#include "Benchmarks/BenchmarkRuntime.h"

#include <utility>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

namespace corvaline::benchmarks {

namespace {

// The process-wide state a model selection leaves behind, cleared before and after the benchmark.
void forgetModelSelection() {
    ApplicationModelEngine::resetSelectionForTesting();
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
}

}  // namespace

ScriptedModel ScriptedModel::install() {
    ScriptedModel model;
    model.backend = ScriptedInferenceBackend::make();
    model.engine = InferenceEngine::make(model.backend);
    model.previous = InferenceEngine::replaceSharedForTesting(model.engine);
    forgetModelSelection();
    return model;
}

Task<bool> ScriptedModel::load() const {
    return Task<bool>::start([engine = engine]() -> Async<bool> {
        co_await engine->load();
        co_return co_await engine->ready();
    });
}

void ScriptedModel::enqueue(std::vector<std::string> prefixes) const {
    backend->enqueue({.prefixes = std::move(prefixes)});
}

void ScriptedModel::restore() const {
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
    InferenceEngine::replaceSharedForTesting(previous);
    ApplicationModelEngine::resetSelectionForTesting();
}

Task<void> RoutedRuntimes::waitForTimedModelIdle() const {
    return Task<void>::start([autocomplete = timedAutocomplete]() -> Async<void> {
        co_await autocomplete->waitForModelIdle();
    });
}

}  // namespace corvaline::benchmarks
