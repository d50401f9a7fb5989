// From a model's answer to ghost text on screen, for Slack: the executor's render road on a
// simulated Slack window (the leased composer read without the conversation, the render proof,
// and the preparation and showing of a new panel of the offscreen toolkit), driven as the
// hand-off drives it, through a render commit on the main executor.

#include "Accessibility/LiveAXReader.h"
#include "Apps/Slack/Output/SlackNativeMacOutputExecutor.h"
#include "Apps/Slack/SlackApp.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SuggestionHandoff/SuggestionRenderCommit.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using benchmarks::BenchmarkDesktop;

const std::string slackWindow = R"({
  "application": {"processIdentifier": 6301, "bundleIdentifier": ")" +
                                std::string(SlackApp::bundleId) + R"(", "name": "Slack"},
  "root": {"id": "application",
    "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"}, "AXFocusedUIElement": {"element": "compose"}},
    "children": [{"id": "window", "attributes": {"AXRole": "AXWindow", "AXTitle": "general"},
      "children": [{"id": "compose",
        "attributes": {"AXRole": "AXTextArea", "AXDescription": "Message #general", "ChromeAXNodeId": "412",
                       "AXWindow": {"element": "window"}},
        "editable": {"text": "Thanks for the upd", "frame": [120, 700, 840, 60], "inset": [12, 20],
                     "font": {"name": "Helvetica", "size": 15}, "lineHeight": 20, "advance": 8, "focused": true}}]}]}})";

void slackRenderRoad(benchmark::State& state) {
    TestExecutor executor;
    BenchmarkDesktop::reset();
    BenchmarkDesktop::setScreen(1440, 900, 2);
    const int32_t processIdentifier = BenchmarkDesktop::launchFromJSON(slackWindow);
    const SlackNativeMacSurfaceAdapter adapter;
    const auto output = SlackNativeMacOutputExecutor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(), [=] {
        return std::optional<AXUIElement>(AXUIElement::application(processIdentifier));
    });
    const auto proof = adapter.suggestionSurfaceState(AXUIElement::application(processIdentifier), 1);
    if (!proof) {
        state.SkipWithError("the composer did not read");
        return;
    }
    const auto token = *SuggestionAcceptanceToken::make(3, proof->surfaceID, 1, 1, "ate");
    const auto plan = *SuggestionDisplayPlan::make(
        3, proof->surfaceID, 1, proof->draft, "ate", {"ate"}, 20,
        SuggestionAcceptanceCaptureContract{.token = token, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    int64_t shown = 0;
    for (auto _ : state) {
        auto commit = std::make_shared<SuggestionRenderCommit>(
            [](const SuggestionSurfaceState& rendered, const auto& physicalShow, const auto&) {
                return physicalShow() ? SuggestionRenderResult::rendered(rendered) : SuggestionRenderResult::rejected();
            },
            [](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [](const SuggestionSurfaceState& current, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::placementChanged(current);
            });
        auto task = Task<SuggestionRenderResult>::start([&]() -> Async<SuggestionRenderResult> {
            co_return co_await output->render(plan, *proof, commit);
        });
        executor.runUntilIdle();
        if (task.result().rendered()) ++shown;
    }
    if (shown != state.iterations()) state.SkipWithError("a render was refused");
    BenchmarkDesktop::reset();
}
BENCHMARK(slackRenderRoad)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
