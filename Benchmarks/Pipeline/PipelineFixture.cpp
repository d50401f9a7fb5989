#include "Benchmarks/Pipeline/PipelineFixture.h"

#include "Benchmarks/BenchmarkPipeline.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline::benchmarks::pipeline {

namespace {

// Every benchmark runs on the process's real main run loop, from the main thread.

InferenceTokenDistributionFacts facts(const std::vector<std::string>& tokens, std::optional<InferenceGenerationTermination> end) {
    std::vector<InferenceVisibleTokenFact> visible;
    int64_t offset = 0;
    for (const std::string& token : tokens) {
        visible.push_back({.sampledTokenIndex = static_cast<int64_t>(visible.size()),
                           .text = token,
                           .utf8Offset = offset,
                           .utf8Length = static_cast<int64_t>(token.size())});
        offset += static_cast<int64_t>(token.size());
    }
    const auto count = static_cast<int64_t>(tokens.size());
    return InferenceTokenDistributionFacts(
        {.generatedTokenCount = count, .sampledTokenCount = count, .generationTermination = end, .visibleTokenFacts = visible});
}

std::string joined(const std::vector<std::string>& tokens) {
    std::string text;
    for (const std::string& token : tokens) text += token;
    return text;
}

const std::vector<std::string> kAnswer{" world", " again", " today", " and", " more"};

// Answers every request at once with the same five-word answer, or holds it until released.
class BenchmarkModelExecutor final : public AutocompleteProgressiveModelExecuting {
public:
    bool holds = false;
    OnProvenPrefix onProvenPrefix;
    std::optional<Continuation<AutocompleteModelExecutionOutcome>> held;

    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request,
                                                     std::optional<std::string> traceId) override {
        return execute(std::move(request), std::move(traceId), OnProvenPrefix([](const auto&) {}));
    }
    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string>,
                                                     OnProvenPrefix progress) override {
        onProvenPrefix = std::move(progress);
        if (holds) {
            co_return co_await withContinuation<AutocompleteModelExecutionOutcome>(
                [this](Continuation<AutocompleteModelExecutionOutcome> continuation) { held = continuation; });
        }
        co_return AutocompleteModelExecutionOutcome::chunk(
            {.requestID = request.id, .text = joined(kAnswer), .facts = facts(kAnswer, InferenceGenerationTermination::stopToken)});
    }
    void cancelExecution(std::optional<uint64_t>, AutocompleteCancellationCachePolicy) override {}
};

}  // namespace

struct Fixture::Parts {
    std::shared_ptr<ShowingOutput> output = std::make_shared<ShowingOutput>();
    std::shared_ptr<BenchmarkModelExecutor> model = std::make_shared<BenchmarkModelExecutor>();
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    std::shared_ptr<AutocompletePipeline> pipeline = std::make_shared<AutocompletePipeline>(
        fixedWidthMeasurer(), AutocompleteSessionConfiguration(5, 4),
        AutocompletePipeline::Collaborators{
            .modelExecutor = model,
            .suggestionHandoff = coordinator,
            .acceptedSurfaceProjector = [](const SuggestionSurfaceState& surface, const std::string&) { return surface; },
        });
    AutocompleteProvenModelPrefix prefix{.requestID = 1,
                                         .generatedPrefix = " world again today",
                                         .sampledTokenCount = 3,
                                         .facts = facts({" world", " again", " today"}, std::nullopt)};
};

Fixture::Fixture() : parts_(std::make_unique<Parts>()) {}
Fixture::~Fixture() = default;

void Fixture::update(const std::string& draft) {
    const SuggestionSurfaceState surface = readyNotesSurface(draft, 1);
    const WritingAutocompleteContract writing = notesWritingContract(surface);
    std::shared_ptr<AutocompletePipeline> target = parts_->pipeline;
    auto task = Task<RuntimeAutocompletePipelineMutationResult>::start(
        [target, writing, surface]() -> Async<RuntimeAutocompletePipelineMutationResult> {
            co_return co_await target->update(writing, surface, std::nullopt, std::nullopt, [] { return true; });
        });
    while (!task.isFinished()) MainRunLoop::shared().drainReady();
}

void Fixture::drainUntilShown() {
    while (!parts_->output->screen) MainRunLoop::shared().drainReady();
}

void Fixture::drain() {
    for (int turn = 0; turn < 64; ++turn) MainRunLoop::shared().drainReady();
}

void Fixture::holdAnswers() { parts_->model->holds = true; }

void Fixture::offerProvenPrefix() { parts_->model->onProvenPrefix(parts_->prefix); }

void Fixture::cancelHeldAnswer() { parts_->model->held->resume(AutocompleteModelExecutionOutcome::cancelled()); }

}  // namespace corvaline::benchmarks::pipeline
