// One character typed into the Chrome Docs document while a suggestion is on screen, from the
// router's handle until nothing is left to run before a timer: the projected display and the
// key's coalesced refresh, with both Docs runtimes as their factories build them and the scripted
// engine behind the application's model selection, on virtual time. The page is the world's live
// document end, which takes the typed character as the browser would; each iteration starts,
// untimed, from the untyped document, a fresh read and suggestion. The counter is the
// accessibility requests the key makes in that time.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Pipeline/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Pipeline/RuntimePipelineRouter.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"
#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"
#include "RuntimeAdapters/GoogleDocs/Chrome/GoogleDocsChromeRuntimeAdapter.h"
#include "RuntimeAdapters/GoogleDocs/Safari/GoogleDocsSafariRuntimeAdapter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

const std::string kChromeBundle = "com.google.Chrome";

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

void docsChromeKeystrokeWithSuggestion(benchmark::State& state) {
    TestExecutor executor;
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    desktop.setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}}, .visibleFrame = {{0, 0}, {1440, 875}}, .backingScaleFactor = 2}});
    const int32_t process =
        desktop.launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility/GoogleDocs/Chrome/live-document-end.json");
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
        auto docs = GoogleDocsChromeRuntimeAdapter::live(gate, telemetry);
        std::vector<std::shared_ptr<RuntimeAdapter>> adapters{docs, GoogleDocsSafariRuntimeAdapter::live(gate, telemetry)};
        auto router = std::make_shared<RuntimePipelineRouter>(adapters, gate);
        auto host = desktop.accessibility();
        const auto autocomplete = docs->coordinator()->runtime()->pipeline()->autocomplete();

        KeystrokeEvent key;
        key.targetProcessIdentifier = process;
        key.keyCode = 17;
        key.characters = " ";
        key.type = KeystrokeType::character(" ");

        // The document's text field, where the browser puts what the key types.
        const std::string field = "text-target";
        std::string untyped;
        ax::Range caret{};
        host->modifyElement(process, field, [&](ax::SimulatedElement& element) {
            untyped = ax::SimulatedTextField::of(element)->text();
            caret = ax::SimulatedTextField::of(element)->selection();
        });

        int64_t requests = 0;
        int64_t shown = 0;
        for (auto _ : state) {
            state.PauseTiming();
            backend->enqueue({.prefixes = {" for the launch", " for the team"}});
            const RuntimeSurfaceProofRefresh refresh(RuntimeSurfaceProofRefreshReason::appSwitch,
                                                     RuntimeSurfaceProofRefreshOrigin::independent(), kChromeBundle, process,
                                                     false, false, std::nullopt, std::nullopt, std::nullopt);
            auto read = Task<void>::start([router, refresh]() -> Async<void> { co_await router->refreshSurfaceProof(refresh); });
            drive(executor, read);
            auto idle = Task<void>::start([autocomplete]() -> Async<void> { co_await autocomplete->waitForModelIdle(); });
            drive(executor, idle);
            settle(executor);
            if (gate->hasVisibleAcceptance(process)) ++shown;
            host->modifyElement(process, field, [](ax::SimulatedElement& element) {
                ax::SimulatedTextField::of(element)->replaceSelection(" ");
            });
            const size_t before = host->requests().size();
            state.ResumeTiming();

            auto typed = Task<void>::start([router, key]() -> Async<void> {
                co_await router->handle(key, std::nullopt, std::string(kChromeBundle));
            });
            executor.runUntilIdle();

            state.PauseTiming();
            requests += static_cast<int64_t>(host->requests().size() - before);
            settle(executor);
            // Back to the untyped draft for the next iteration.
            auto reset = Task<void>::start([router]() -> Async<void> { co_await router->reset(std::nullopt, "benchmark"); });
            drive(executor, reset);
            host->modifyElement(process, field, [&](ax::SimulatedElement& element) {
                ax::SimulatedTextField::of(element)->setText(untyped, caret);
            });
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

BENCHMARK(docsChromeKeystrokeWithSuggestion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
