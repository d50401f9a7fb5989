// The keystroke benchmarks' pipeline and hand-off, and the suggestion each iteration starts from.

#include "Benchmarks/PipelineKeystroke/PipelineKeystrokeFixtureParts.h"

#include "Benchmarks/BenchmarkPipeline.h"

#include <memory>
#include <optional>
#include <string>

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
