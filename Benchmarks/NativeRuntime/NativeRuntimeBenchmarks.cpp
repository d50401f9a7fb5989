// One character typed into the Slack fixture while a suggestion is on screen, from the router's
// handle to the projected display: the six native-app runtimes as their factories build them,
// the scripted engine behind the application's model selection, on virtual time. Each iteration
// starts, untimed, from a fresh read and suggestion; the coalesced refresh that follows the key
// is not timed. The counter is the accessibility requests the key itself makes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Apps/Slack/SlackApp.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/NativeRuntime/NativeRuntimes.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Main/Settle.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using benchmarks::BenchmarkDesktop;
using benchmarks::RoutedRuntimes;
using benchmarks::ScriptedModel;

const std::string kSlackBundle{SlackApp::bundleId};

using testing::drive;
using testing::settle;

void slackKeystrokeWithSuggestion(benchmark::State& state) {
    TestExecutor executor;
    BenchmarkDesktop::reset();
    BenchmarkDesktop::setScreenWithVisibleHeight(1440, 900, 875, 2);
    const int32_t process =
        BenchmarkDesktop::launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility/Slack/channel-compose.json");
    BenchmarkDesktop::activate(process);

    const auto model = ScriptedModel::install();
    auto loaded = model.load();
    if (!drive(executor, loaded) || !loaded.result()) state.SkipWithError("the engine did not load");

    {
        const auto runtimes = RoutedRuntimes::make(&benchmarks::native_runtime::nativeAppRuntimes);
        auto host = BenchmarkDesktop::accessibility();

        KeystrokeEvent key;
        key.targetProcessIdentifier = process;
        key.keyCode = 17;
        key.characters = std::string(1, ' ');
        key.type = KeystrokeType::character(" ");

        int64_t requests = 0;
        int64_t shown = 0;
        for (auto _ : state) {
            state.PauseTiming();
            model.enqueue({" tomorrow", " tomorrow morning"});
            auto read = runtimes.refreshOnAppSwitch(kSlackBundle, process);
            drive(executor, read);
            auto idle = runtimes.waitForTimedModelIdle();
            drive(executor, idle);
            settle(executor);
            if (runtimes.hasVisibleAcceptance(process)) ++shown;
            const size_t before = host->requests().size();
            state.ResumeTiming();

            auto typed = runtimes.handle(key, kSlackBundle);
            executor.runUntilIdle();

            state.PauseTiming();
            requests += static_cast<int64_t>(host->requests().size() - before);
            settle(executor);
            // Back to the untyped draft for the next iteration.
            auto reset = runtimes.reset("benchmark");
            drive(executor, reset);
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

BENCHMARK(slackKeystrokeWithSuggestion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
