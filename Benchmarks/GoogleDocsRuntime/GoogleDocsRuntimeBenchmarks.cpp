// One character typed into the Chrome Docs document while a suggestion is on screen, from the
// router's handle until nothing is left to run before a timer: the projected display and the
// key's coalesced refresh, with both Docs runtimes as their factories build them and the scripted
// engine behind the application's model selection, on virtual time. The page is the world's live
// document end, which takes the typed character as the browser would; each iteration starts,
// untimed, from the untyped document, a fresh read and suggestion. The counter is the
// accessibility requests the key makes in that time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/GoogleDocsRuntime/GoogleDocsRuntimes.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"
#include "Tests/Main/Settle.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using benchmarks::BenchmarkDesktop;
using benchmarks::RoutedRuntimes;
using benchmarks::ScriptedModel;

const std::string kChromeBundle{chromeBrowserHost.bundleId};

using testing::drive;
using testing::settle;

void docsChromeKeystrokeWithSuggestion(benchmark::State& state) {
    TestExecutor executor;
    BenchmarkDesktop::reset();
    BenchmarkDesktop::setScreenWithVisibleHeight(1440, 900, 875, 2);
    const int32_t process = BenchmarkDesktop::launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) /
                                                     "Accessibility/GoogleDocs/Chrome/live-document-end.json");
    BenchmarkDesktop::activate(process);

    const auto model = ScriptedModel::install();
    auto loaded = model.load();
    if (!drive(executor, loaded) || !loaded.result()) state.SkipWithError("the engine did not load");

    {
        const auto runtimes = RoutedRuntimes::make(&benchmarks::docs_runtime::docsRuntimes);
        auto host = BenchmarkDesktop::accessibility();

        KeystrokeEvent key;
        key.targetProcessIdentifier = process;
        key.keyCode = 17;
        key.characters = std::string(1, ' ');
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
            model.enqueue({" for the launch", " for the team"});
            auto read = runtimes.refreshOnAppSwitch(kChromeBundle, process);
            drive(executor, read);
            auto idle = runtimes.waitForTimedModelIdle();
            drive(executor, idle);
            settle(executor);
            if (runtimes.hasVisibleAcceptance(process)) ++shown;
            host->modifyElement(process, field, [](ax::SimulatedElement& element) {
                ax::SimulatedTextField::of(element)->replaceSelection(" ");
            });
            const size_t before = host->requests().size();
            state.ResumeTiming();

            auto typed = runtimes.handle(key, kChromeBundle);
            executor.runUntilIdle();

            state.PauseTiming();
            requests += static_cast<int64_t>(host->requests().size() - before);
            settle(executor);
            // Back to the untyped draft for the next iteration.
            auto reset = runtimes.reset("benchmark");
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
    model.restore();
    BenchmarkDesktop::reset();
}

BENCHMARK(docsChromeKeystrokeWithSuggestion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
