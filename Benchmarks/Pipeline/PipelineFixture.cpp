#include "Benchmarks/Pipeline/PipelineFixture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::benchmarks::pipeline {

namespace {

// Every benchmark runs on the process's real main run loop, from the main thread.

constexpr const char* kSurface = "notes:compose";

class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return 10.0 * static_cast<double>(text::graphemeCount(text));
    }
};

SuggestionSurfaceState readySurface(const std::string& draft) {
    return {.surfaceID = kSurface,
            .revisionId = 1,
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

WritingAutocompleteContract writingContract(const SuggestionSurfaceState& surface) {
    return WritingAutocompleteContract({.surfaceID = surface.surfaceID,
                                        .revisionId = surface.revisionId,
                                        .surroundingContextObservationRevision = std::nullopt,
                                        .promptPrefix = "Notes:\n",
                                        .promptCapacityFallback = std::nullopt,
                                        .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
                                        .promptUserDraft = surface.draft,
                                        .userDraft = surface.draft});
}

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

class ShowingExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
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
                                            std::function<bool()>) override {
        co_return SuggestionInjectionResult::notAttempted("notUsed");
    }
};

}  // namespace

struct Fixture::Parts {
    std::shared_ptr<ShowingExecutor> output = std::make_shared<ShowingExecutor>();
    std::shared_ptr<BenchmarkModelExecutor> model = std::make_shared<BenchmarkModelExecutor>();
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    std::shared_ptr<AutocompletePipeline> pipeline = std::make_shared<AutocompletePipeline>(
        std::make_shared<FixedWidthMeasurer>(), AutocompleteSessionConfiguration(5, 4),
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
    const SuggestionSurfaceState surface = readySurface(draft);
    const WritingAutocompleteContract writing = writingContract(surface);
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
