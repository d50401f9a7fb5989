// The model road's pipeline and output, as ModelRoadBenchmarks.cpp times them.

#include "Benchmarks/ModelRoad/ModelRoad.h"

#include "Benchmarks/BenchmarkPipeline.h"

#include <memory>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/InferenceEngine.h"

namespace corvaline::model_road {

using benchmarks::fixedWidthMeasurer;
using benchmarks::notesWritingContract;
using benchmarks::readyNotesSurface;
using benchmarks::ShowingOutput;

namespace {

constexpr const char* kDraft = "I would like to tell you that";

}  // namespace

struct Road::Parts {
    std::shared_ptr<ShowingOutput> output = std::make_shared<ShowingOutput>();
    // Set when a model execution returns, before its outcome is applied.
    std::shared_ptr<bool> answered = std::make_shared<bool>(false);
    std::shared_ptr<LocalAutocompleteModelExecutor> executor =
        std::make_shared<LocalAutocompleteModelExecutor>(preparedEngine(), std::string("com.example.notes"));
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    std::shared_ptr<AutocompletePipeline> pipeline = std::make_shared<AutocompletePipeline>(
        fixedWidthMeasurer(), AutocompleteSessionConfiguration(5, 4),
        AutocompletePipeline::Collaborators{
            .modelExecutor = executor,
            .suggestionHandoff = coordinator,
            .acceptedSurfaceProjector = [](const SuggestionSurfaceState& surface, const std::string&) { return surface; },
            .onModelExecutionCompleted = [answered = answered](const AutocompleteModelExecutionOutcome&) { *answered = true; },
        });
    uint64_t revision = 0;
};

Road::Road() : parts_(std::make_unique<Parts>()) {}
Road::~Road() = default;

void Road::update() {
    const SuggestionSurfaceState surface = readyNotesSurface(kDraft, ++parts_->revision, 2000);
    const WritingAutocompleteContract writing = notesWritingContract(surface);
    std::shared_ptr<AutocompletePipeline> target = parts_->pipeline;
    await(Task<RuntimeAutocompletePipelineMutationResult>::start(
        [target, writing, surface]() -> Async<RuntimeAutocompletePipelineMutationResult> {
            co_return co_await target->update(writing, surface, std::nullopt, std::nullopt, [] { return true; });
        }));
}

void Road::waitForModelIdle() {
    std::shared_ptr<AutocompletePipeline> target = parts_->pipeline;
    await(Task<bool>::start([target]() -> Async<bool> {
        co_await target->waitForModelIdle();
        co_return true;
    }));
}

void Road::reset(AutocompleteCancellationCachePolicy policy) {
    std::shared_ptr<AutocompletePipeline> target = parts_->pipeline;
    await(Task<bool>::start([target, policy]() -> Async<bool> {
        co_return co_await target->reset(
            std::nullopt, "benchmark", [] { return true; }, policy);
    }));
}

void Road::cancelExecution(AutocompleteCancellationCachePolicy policy) {
    parts_->executor->cancelExecution(std::nullopt, policy);
}

bool Road::shown() const { return parts_->output->screen.has_value(); }
bool Road::answered() const { return *parts_->answered; }
void Road::clearAnswered() { *parts_->answered = false; }

}  // namespace corvaline::model_road
