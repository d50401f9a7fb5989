#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/TrigramInferenceBackend.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The model road on the real engine: a pipeline over the local model executor, the n-gram model
// of the standard release (copied once into a temporary model cache) on its own worker thread,
// and an output executor that shows at once. Everything runs on the process's real main run loop.

constexpr const char* kSurface = "notes:compose";
constexpr const char* kDraft = "I would like to tell you that";

template <class T>
T await(Task<T> task) {
    while (!task.isFinished()) {
        MainRunLoop::shared().drainReady();
        std::this_thread::yield();
    }
    return task.result();
}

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

struct Model {
    Model() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-model-road-bench-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        const ModelCacheConfiguration configuration{
            .modelsDirectory = (directory / "models").string(),
            .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
        auto manager = std::make_shared<ModelDownloadManager>(configuration);
        await(Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        }));
        engine = InferenceEngine::make(TrigramInferenceBackend::make(configuration));
        InferenceEngine::replaceSharedForTesting(engine);
        ApplicationModelEngine::resetSelectionForTesting();
        await(Task<bool>::start([engine = engine]() -> Async<bool> {
            co_await engine->load();
            co_return co_await engine->ready();
        }));
    }
    ~Model() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::filesystem::path directory;
    std::shared_ptr<InferenceEngine> engine;
};

Model& model() {
    static Model shared;
    return shared;
}

struct Road {
    std::shared_ptr<ShowingExecutor> output = std::make_shared<ShowingExecutor>();
    // Set when a model execution returns, before its outcome is applied.
    std::shared_ptr<bool> answered = std::make_shared<bool>(false);
    std::shared_ptr<LocalAutocompleteModelExecutor> executor =
        std::make_shared<LocalAutocompleteModelExecutor>(model().engine, std::string("com.example.notes"));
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

    void update() {
        const SuggestionSurfaceState surface = readySurface(++revision);
        const WritingAutocompleteContract writing = writingContract(surface);
        std::shared_ptr<AutocompletePipeline> target = pipeline;
        await(Task<RuntimeAutocompletePipelineMutationResult>::start(
            [target, writing, surface]() -> Async<RuntimeAutocompletePipelineMutationResult> {
                co_return co_await target->update(writing, surface, std::nullopt, std::nullopt, [] { return true; });
            }));
    }

    void waitForModelIdle() {
        std::shared_ptr<AutocompletePipeline> target = pipeline;
        await(Task<bool>::start([target]() -> Async<bool> {
            co_await target->waitForModelIdle();
            co_return true;
        }));
    }

    void reset(AutocompleteCancellationCachePolicy policy) {
        std::shared_ptr<AutocompletePipeline> target = pipeline;
        await(Task<bool>::start([target, policy]() -> Async<bool> {
            co_return co_await target->reset(std::nullopt, "benchmark", [] { return true; }, policy);
        }));
    }
};

// The previous equivalent request ran in the same scope and was reset with `policy` while it
// was generating; timed: the next update until its 5-token answer is applied and a suggestion is on
// screen (the top-up requests that follow are not timed). Also reported: the time until the first
// proven prefix is on screen.
void updateToShownSuggestion(benchmark::State& state, AutocompleteCancellationCachePolicy policy) {
    model();
    Road road;
    double firstShownSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        road.update();
        while (!road.output->screen) MainRunLoop::shared().drainReady();
        road.reset(policy);
        road.waitForModelIdle();
        // A run that had already ended before the reset kept its cache; drop it as the policy says.
        if (policy == AutocompleteCancellationCachePolicy::invalidateCache) road.executor->cancelExecution(std::nullopt, policy);
        MainRunLoop::shared().drainReady();
        *road.answered = false;
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        road.update();
        while (!road.output->screen) MainRunLoop::shared().drainReady();
        const auto firstShown = std::chrono::steady_clock::now();
        while (!*road.answered) MainRunLoop::shared().drainReady();
        // The outcome is applied on the main thread, within a few turns.
        for (int turn = 0; turn < 4; ++turn) MainRunLoop::shared().drainReady();
        if (!road.output->screen) state.SkipWithError("no suggestion shown for the answer");

        state.PauseTiming();
        firstShownSeconds += std::chrono::duration<double>(firstShown - started).count();
        road.waitForModelIdle();
        road.reset(AutocompleteCancellationCachePolicy::invalidateCache);
        road.waitForModelIdle();
        road.executor->cancelExecution(std::nullopt, AutocompleteCancellationCachePolicy::invalidateCache);
        state.ResumeTiming();
    }
    state.counters["first_shown_ms"] =
        benchmark::Counter(firstShownSeconds * 1000.0 / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
}

void updateToShownSuggestionWithPreservedCache(benchmark::State& state) {
    updateToShownSuggestion(state, AutocompleteCancellationCachePolicy::preserveCache);
}
BENCHMARK(updateToShownSuggestionWithPreservedCache)->UseRealTime()->Unit(benchmark::kMicrosecond);

void updateToShownSuggestionWithInvalidatedCache(benchmark::State& state) {
    updateToShownSuggestion(state, AutocompleteCancellationCachePolicy::invalidateCache);
}
BENCHMARK(updateToShownSuggestionWithInvalidatedCache)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
