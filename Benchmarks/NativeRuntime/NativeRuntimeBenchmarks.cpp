// One character typed into the Slack fixture while a suggestion is on screen, from the router's
// handle to the projected display: the six native-app runtimes as their factories build them,
// the scripted engine behind the application's model selection, on virtual time. Each iteration
// starts, untimed, from a fresh read and suggestion; the coalesced refresh that follows the key
// is not timed. The counter is the accessibility requests the key itself makes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/RuntimePipelineRouter.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"
#include "RuntimeAdapters/Common/NativeMacAppRuntimeAdapter.h"
#include "RuntimeAdapters/Common/NativeMacAppRuntimeParts.h"
#include "RuntimeAdapters/Notes/NotesRuntimeAdapter.h"
#include "RuntimeAdapters/Notes/NotesRuntimeParts.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

const std::string kSlackBundle = "com.tinyspeck.slackmacgap";

template <class T>
bool drive(TestExecutor& executor, const Task<T>& task) {
    executor.runUntilIdle();
    for (int timers = 0; !task.isFinished() && timers < 1000; ++timers) {
        if (!executor.advanceToNextTimer()) executor.runUntilIdle();
        if (!task.isFinished() && !executor.hasReadyJobs() && executor.pendingTimerCount() == 0) break;
    }
    return task.isFinished();
}

// Runs ready work and the timers of the next second.
void settle(TestExecutor& executor) {
    executor.runUntilIdle();
    const uint64_t horizon = Clock::uptimeNanoseconds() + 1'000'000'000;
    for (int timers = 0; timers < 500; ++timers) {
        const std::optional<uint64_t> next = executor.nextTimerDeadline();
        if (!next || *next > horizon) break;
        executor.advanceToNextTimer();
        executor.runUntilIdle();
    }
}

void slackKeystrokeWithSuggestion(benchmark::State& state) {
    TestExecutor executor;
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    desktop.setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = 2}});
    const int32_t process =
        desktop.launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility/Slack/channel-compose.json");
    desktop.activate(process);

    auto backend = ScriptedInferenceBackend::make();
    auto engine = InferenceEngine::make(backend);
    auto previous = InferenceEngine::replaceSharedForTesting(engine);
    ApplicationModelEngine::resetSelectionForTesting();
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
    auto loaded = Task<bool>::start([engine]() -> Async<bool> {
        co_await engine->load();
        co_return co_await engine->ready();
    });
    if (!drive(executor, loaded) || !loaded.result()) state.SkipWithError("the engine did not load");

    {
        auto gate = RuntimeTabCaptureGate::make();
        // The services the entry has the runtimes report to.
        const RuntimeTelemetry telemetry{.autocomplete = ProductAnalyticsService::shared(),
                                         .acceptedSuggestionUsage = AcceptedSuggestionUsageRecorder::shared()};
        const AppRuntimeInputs inputs{.tabCaptureGate = gate, .telemetry = telemetry};
        auto generic = [&](std::string_view appID) { return NativeMacAppRuntimeParts::runtimeAdapter(supportedApp(appID), inputs); };
        auto slack = std::static_pointer_cast<NativeMacAppRuntimeAdapter>(generic("slack"));
        std::vector<std::shared_ptr<RuntimeAdapter>> adapters{slack,
                                                              generic("teams"),
                                                              generic("messages"),
                                                              NotesRuntimeParts::runtimeAdapter(supportedApp("notes"), inputs),
                                                              generic("outlook"),
                                                              generic("whatsapp")};
        auto router = std::make_shared<RuntimePipelineRouter>(adapters, gate);
        auto host = desktop.accessibility();
        const auto autocomplete = slack->runtime()->pipeline()->autocomplete();

        KeystrokeEvent key;
        key.targetProcessIdentifier = process;
        key.keyCode = 17;
        key.characters = " ";
        key.type = KeystrokeType::character(" ");

        int64_t requests = 0;
        int64_t shown = 0;
        for (auto _ : state) {
            state.PauseTiming();
            backend->enqueue({.prefixes = {" tomorrow", " tomorrow morning"}});
            const RuntimeSurfaceProofRefresh refresh(RuntimeSurfaceProofRefreshReason::appSwitch,
                                                     RuntimeSurfaceProofRefreshOrigin::independent(), kSlackBundle, process,
                                                     false, false, std::nullopt, std::nullopt, std::nullopt);
            auto read = Task<void>::start([router, refresh]() -> Async<void> { co_await router->refreshSurfaceProof(refresh); });
            drive(executor, read);
            auto idle = Task<void>::start([autocomplete]() -> Async<void> { co_await autocomplete->waitForModelIdle(); });
            drive(executor, idle);
            settle(executor);
            if (gate->hasVisibleAcceptance(process)) ++shown;
            const size_t before = host->requests().size();
            state.ResumeTiming();

            auto typed = Task<void>::start([router, key]() -> Async<void> {
                co_await router->handle(key, std::nullopt, std::string(kSlackBundle));
            });
            executor.runUntilIdle();

            state.PauseTiming();
            requests += static_cast<int64_t>(host->requests().size() - before);
            settle(executor);
            // Back to the untyped draft for the next iteration.
            auto reset = Task<void>::start([router]() -> Async<void> { co_await router->reset(std::nullopt, "benchmark"); });
            drive(executor, reset);
            state.ResumeTiming();
        }
        if (shown != static_cast<int64_t>(state.iterations())) state.SkipWithError("no suggestion was on screen");
        state.counters["axRequestsPerKey"] =
            benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
        executor.runUntilIdle();
    }
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
    InferenceEngine::replaceSharedForTesting(previous);
    ApplicationModelEngine::resetSelectionForTesting();
    desktop.reset();
}

BENCHMARK(slackKeystrokeWithSuggestion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
