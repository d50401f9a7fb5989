// The model road's pipeline and output, as ModelRoadBenchmarks.cpp times them.

#include "Benchmarks/ModelRoad/ModelRoad.h"

#include <memory>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Model/InferenceEngine.h"

namespace corvaline::model_road {

namespace {

constexpr const char* kSurface = "notes:compose";
constexpr const char* kDraft = "I would like to tell you that";

class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return 10.0 * static_cast<double>(text::graphemeCount(text));
    }
};

SuggestionSurfaceState readySurface(uint64_t revision) {
    return {.surfaceID = kSurface,
            .revisionId = revision,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = kDraft,
            .placementReadiness = SuggestionPlacementReadiness::ready(SuggestionPlacement{
                .composeFrame = {.x = 100, .y = 200, .width = 2000, .height = 40},
                .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
                .remainingInlineWidth = 1800,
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

struct Road::Parts {
    std::shared_ptr<ShowingExecutor> output = std::make_shared<ShowingExecutor>();
    // Set when a model execution returns, before its outcome is applied.
    std::shared_ptr<bool> answered = std::make_shared<bool>(false);
    std::shared_ptr<LocalAutocompleteModelExecutor> executor =
        std::make_shared<LocalAutocompleteModelExecutor>(preparedEngine(), std::string("com.example.notes"));
    std::shared_ptr<SuggestionHandoffCoordinator> coordinator = SuggestionHandoffCoordinator::make(
        output, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    std::shared_ptr<AutocompletePipeline> pipeline = std::make_shared<AutocompletePipeline>(
        std::make_shared<FixedWidthMeasurer>(), AutocompleteSessionConfiguration(5, 4),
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
    const SuggestionSurfaceState surface = readySurface(++parts_->revision);
    const WritingAutocompleteContract writing = writingContract(surface);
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
        co_return co_await target->reset(std::nullopt, "benchmark", [] { return true; }, policy);
    }));
}

void Road::cancelExecution(AutocompleteCancellationCachePolicy policy) {
    parts_->executor->cancelExecution(std::nullopt, policy);
}

bool Road::shown() const { return parts_->output->screen.has_value(); }
bool Road::answered() const { return *parts_->answered; }
void Road::clearAnswered() { *parts_->answered = false; }


}  // namespace corvaline::model_road
