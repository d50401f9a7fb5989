#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Every benchmark runs on the process's real main run loop, from the main thread. Each iteration
// starts, untimed, from a suggestion on screen; only the keystroke or the Tab is timed.

constexpr const char* kSurface = "notes:compose";
const std::vector<std::string> kAnswer{" world", " again", " today", " and", " more"};

class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return 10.0 * static_cast<double>(text::graphemeCount(text));
    }
};

SuggestionSurfaceState readySurface(const std::string& draft, uint64_t revisionId = 1) {
    return {.surfaceID = kSurface,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::ready(SuggestionPlacement{
                .composeFrame = {.x = 100, .y = 200, .width = 600, .height = 40},
                .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
                .remainingInlineWidth = 400,
                .lineHeight = 16,
                .fontName = "Body",
                .fontSize = 13,
            }),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

SuggestionSurfaceState projectedAfterTyping(const SuggestionSurfaceState& surface, const std::string& text) {
    SuggestionSurfaceState projected = surface;
    projected.draft = surface.draft + text;
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.projectionBaseDraft = surface.draft;
    return projected;
}

WritingAutocompleteContract writingContract(const SuggestionSurfaceState& surface) {
    return WritingAutocompleteContract({.surfaceID = surface.surfaceID,
                                        .revisionId = surface.revisionId,
                                        .promptPrefix = "Notes:\n",
                                        .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
                                        .promptUserDraft = surface.draft,
                                        .userDraft = surface.draft});
}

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

// Answers every request at once with the same five-word answer.
class AnsweringModelExecutor final : public AutocompleteModelExecuting {
public:
    Async<AutocompleteModelExecutionOutcome> execute(AutocompleteModelRequest request, std::optional<std::string>) override {
        std::string text;
        for (const std::string& token : kAnswer) text += token;
        co_return AutocompleteModelExecutionOutcome::chunk({.requestID = request.id, .text = text, .facts = facts(kAnswer)});
    }
    void cancelExecution(std::optional<uint64_t>, AutocompleteCancellationCachePolicy) override {}
};

// Shows at once and types whatever it is given.
class TypingExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    std::optional<uint64_t> screen;
    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState proof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        const uint64_t displayID = plan.displayID();
        co_return commit->show(proof, [this, displayID] { screen = displayID; return true; }, [this] { screen.reset(); });
    }
    Async<bool> clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform([this] { screen.reset(); });
    }
    Async<bool> clearSuggestion(std::optional<std::string>, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform([this] { screen.reset(); });
    }
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection, SuggestionSurfaceState, SuggestionSurfaceState,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization>,
                                            std::function<bool()> shouldContinue) override {
        if (!shouldContinue()) co_return SuggestionInjectionResult::notAttempted("cancelledBeforeInjection");
        co_return SuggestionInjectionResult::posted("posted");
    }
};

struct Fixture {
    std::shared_ptr<TypingExecutor> output = std::make_shared<TypingExecutor>();
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    std::shared_ptr<AutocompletePipeline> pipeline = std::make_shared<AutocompletePipeline>(
        std::make_shared<FixedWidthMeasurer>(), AutocompleteSessionConfiguration(5, 4),
        AutocompletePipeline::Collaborators{
            .modelExecutor = std::make_shared<AnsweringModelExecutor>(),
            .suggestionHandoff = coordinator,
            .acceptedSurfaceProjector = projectedAfterTyping,
        });

    template <class T>
    static void drainUntilFinished(const Task<T>& task) {
        while (!task.isFinished()) MainRunLoop::shared().drainReady();
    }
    static void drain() {
        for (int turn = 0; turn < 64; ++turn) MainRunLoop::shared().drainReady();
    }

    // "Hello" read and answered, its suggestion on screen.
    void show() {
        const SuggestionSurfaceState surface = readySurface("Hello");
        const WritingAutocompleteContract writing = writingContract(surface);
        auto task = Task<RuntimeAutocompletePipelineMutationResult>::start(
            [target = pipeline, writing, surface]() -> Async<RuntimeAutocompletePipelineMutationResult> {
                co_return co_await target->update(writing, surface, std::nullopt, std::nullopt, [] { return true; });
            });
        drainUntilFinished(task);
        while (!output->screen) MainRunLoop::shared().drainReady();
        drain();
    }
};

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

// The first character of the shown suggestion typed: projected onto the session and committed.
void projectedKeystrokeWithSuggestionShown(benchmark::State& state) {
    const SuggestionSurfaceState before = readySurface("Hello");
    const SuggestionInteraction keystroke = typedSpace(before);
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        fixture->show();
        state.ResumeTiming();
        auto task = Task<std::optional<SuggestionSurfaceState>>::start(
            [target = fixture->pipeline, keystroke, before]() -> Async<std::optional<SuggestionSurfaceState>> {
                co_return co_await target->handleSurfaceInteraction(keystroke, before);
            });
        Fixture::drainUntilFinished(task);
        if (!task.result() || task.result()->draft != "Hello ") state.SkipWithError("the keystroke was not committed");
        state.PauseTiming();
        Fixture::drain();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(projectedKeystrokeWithSuggestionShown);

// One Tab: reservation, preparation, injection and the committed feedback.
void acceptNextUnit(benchmark::State& state) {
    const SuggestionSurfaceState surface = readySurface("Hello");
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        fixture->show();
        const SuggestionAcceptanceToken token = fixture->coordinator->currentDisplayPlan()->nextAcceptanceToken();
        state.ResumeTiming();
        auto task = Task<AutocompleteAcceptanceResult>::start(
            [target = fixture->pipeline, surface, token]() -> Async<AutocompleteAcceptanceResult> {
                co_return co_await target->acceptNext(surface, token, SuggestionInjectionPostAuthorization::unrestricted(),
                                                      std::nullopt, nullptr, [] { return true; });
            });
        Fixture::drainUntilFinished(task);
        if (!task.result().is<AutocompleteAcceptanceResult::Accepted>()) state.SkipWithError("the Tab was not accepted");
        state.PauseTiming();
        Fixture::drain();
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(acceptNextUnit);

}  // namespace
}  // namespace corvaline
