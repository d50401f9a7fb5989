// The keystroke benchmarks' pipeline and hand-off, and the suggestion each iteration starts from.

#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecuting.h"
#include "Benchmarks/BenchmarkPipeline.h"
#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixtureParts.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline::benchmarks::pipeline_keystroke {

namespace {

SuggestionSurfaceState projectedAfterTyping(const SuggestionSurfaceState& surface, const std::string& text) {
    SuggestionSurfaceState projected = surface;
    projected.draft = surface.draft + text;
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.projectionBaseDraft = surface.draft;
    return projected;
}

SuggestionInteraction typedSpace(const SuggestionSurfaceState& before) {
    SuggestionSurfaceState projected = projectedAfterTyping(before, " ");
    projected.revisionId = before.revisionId + 1;
    return SuggestionInteraction::keystroke(
        {.surfaceID = before.surfaceID,
         .fromRevisionId = before.revisionId,
         .toRevisionId = before.revisionId + 1,
         .insertedText = std::string(" "),
         .deletedCount = 0,
         .capturedUptimeNanoseconds = std::nullopt,
         .modifiers = {},
         .projectedSurfaceProof = projected,
         .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
         .unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface});
}

template <class T>
void drainUntilFinished(const Task<T>& task) {
    while (!task.isFinished()) MainRunLoop::shared().drainReady();
}

}  // namespace

Fixture::Parts::Parts()
    : output(TypingOutput::make()),
      coordinator(SuggestionHandoffCoordinator::make(output.renderer, output.injector,
                                                     SuggestionHandoffCoordinator::ungatedDeferral(),
                                                     SuggestionHandoffCoordinator::ungatedClaimProvider(),
                                                     SuggestionHandoffCoordinator::ungatedCommitter())),
      pipeline(std::make_shared<AutocompletePipeline>(fixedWidthMeasurer(), AutocompleteSessionConfiguration(5, 4),
                                                      AutocompletePipeline::Collaborators{
                                                          .modelExecutor = answeringModelExecutor(),
                                                          .suggestionHandoff = coordinator,
                                                          .acceptedSurfaceProjector = projectedAfterTyping,
                                                      })),
      before(readyNotesSurface("Hello", 1)),
      keystroke(typedSpace(before)) {}

Fixture::Fixture() : parts_(std::make_unique<Parts>()) {}
Fixture::~Fixture() = default;

void Fixture::show() {
    const SuggestionSurfaceState surface = readyNotesSurface("Hello", 1);
    const WritingAutocompleteContract writing = notesWritingContract(surface);
    auto task = Task<RuntimeAutocompletePipelineMutationResult>::start(
        [target = parts_->pipeline, writing, surface]() -> Async<RuntimeAutocompletePipelineMutationResult> {
            co_return co_await target->update(writing, surface, std::nullopt, std::nullopt, [] { return true; });
        });
    drainUntilFinished(task);
    while (!parts_->output.showing()) MainRunLoop::shared().drainReady();
    drain();
}

void Fixture::takeAcceptanceToken() { parts_->token = parts_->coordinator->currentDisplayPlan()->nextAcceptanceToken(); }

void Fixture::drain() {
    for (int turn = 0; turn < 64; ++turn) MainRunLoop::shared().drainReady();
}

}  // namespace corvaline::benchmarks::pipeline_keystroke

// The executors behind the keystroke benchmarks' pipeline.

namespace corvaline::benchmarks::pipeline_keystroke {

namespace {

const std::vector<std::string> kAnswer{" world", " again", " today", " and", " more"};

InferenceTokenDistributionFacts facts(const std::vector<std::string>& tokens) {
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
    return InferenceTokenDistributionFacts({.generatedTokenCount = count,
                                            .sampledTokenCount = count,
                                            .generationTermination = InferenceGenerationTermination::stopToken,
                                            .visibleTokenFacts = visible});
}

class AnsweringModelExecutor final : public AutocompleteModelExecuting {
public:
    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string>) override {
        std::string text;
        for (const std::string& token : kAnswer) text += token;
        co_return AutocompleteModelExecutionOutcome::chunk({.requestID = request.id, .text = text, .facts = facts(kAnswer)});
    }
    void cancelExecution(std::optional<uint64_t>, AutocompleteCancellationCachePolicy) override {}
};

}  // namespace

std::shared_ptr<AutocompleteModelExecuting> answeringModelExecutor() {
    return std::make_shared<AnsweringModelExecutor>();
}

TypingOutput TypingOutput::make() {
    auto executor = std::make_shared<ShowingOutput>(true);
    return {.renderer = executor, .injector = executor, .showing = [executor] { return executor->screen.has_value(); }};
}

}  // namespace corvaline::benchmarks::pipeline_keystroke
