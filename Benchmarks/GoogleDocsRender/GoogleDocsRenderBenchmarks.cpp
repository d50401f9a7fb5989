// From a display plan to Docs ghost text on screen in Chrome: the executor's render road on the
// Calibri document end of the test fixtures, its reads bound to the Chrome facade with a journal
// as the runtime host binds them: the render authorization (a fresh discovery, the caret, the
// authoritative read of the document end and the fenced build), the render proof, and the
// preparation and showing of a new panel of the offscreen toolkit, through a render commit on
// the main executor.

#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "SuggestionHandoff/SuggestionRenderCommit.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Output/GoogleDocsChromeOutputExecutor.h"
#include "SurfaceAdapters/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The capture fences are process-wide; the journal's process is one no other code uses.
constexpr int32_t journalProcess = 990'001;

void chromeRenderRoad(benchmark::State& state) {
    TestExecutor executor;
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    desktop.setScreens({desktop::Screen{.frame = {{0, 0}, {1440, 900}}, .backingScaleFactor = 2}});
    const int32_t processIdentifier = desktop.launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) / "Accessibility" /
                                                     "GoogleDocs" / "Chrome" / "calibri-document-end.json");
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const GoogleDocsChromeSurfaceAdapter adapter;
    const auto proof = adapter.suggestionSurfaceState(root, std::nullopt, 5);
    if (!proof || !proof->readyPlacement()) {
        state.SkipWithError("the document end did not read");
        return;
    }

    GoogleDocsDraftTruthSession journal(GoogleDocsBrowserKind::chrome, 1, 1);
    const GoogleDocsDraftTruthScope scope{.opaqueID = "chrome:bench:1AbC_dEf-123:t.0",
                                          .expectedDocumentID = "1AbC_dEf-123",
                                          .expectedDocumentTabID = "t.0",
                                          .browserKind = GoogleDocsBrowserKind::chrome,
                                          .processIdentifier = journalProcess};
    const auto fence = HostTextMutationCaptureFence::snapshot(journalProcess);
    journal.begin(scope, fence.capturedGeneration, fence.runtimeResolutionGeneration, true);
    journal.reconcile(journal.snapshot(), *proof, GoogleDocsDraftSource::verifiedAXDocumentText, std::nullopt);

    const auto output = GoogleDocsChromeOutputExecutor::make({
        .textInjector = std::make_shared<NativeKeyboardTextInjector>(),
        .canInjectIntoSurface = [](const SuggestionSurfaceState&) { return true; },
        .renderSurfaceAuthorizationProvider =
            [&](const SuggestionSurfaceState& current, const SuggestionSurfaceState& rendered) {
                return adapter.renewingRenderSurfaceAuthorizationResult(root, std::nullopt, current.revisionId, current,
                                                                        rendered, journal);
            },
        .diagnosticAppBundleId = "com.google.Chrome",
        .diagnosticBrowserKind = "chrome",
    });
    const auto token = *SuggestionAcceptanceToken::make(3, proof->surfaceID, 5, 1, " today");
    const auto plan = *SuggestionDisplayPlan::make(
        3, proof->surfaceID, 5, proof->draft, " today", {" today"}, 20,
        SuggestionAcceptanceCaptureContract{.token = token, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});

    const auto host = desktop.accessibility();
    host->clearRequests();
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
    if (shown > 0) {
        state.counters["requestsPerRender"] =
            benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(shown));
    }
    desktop.reset();
}
BENCHMARK(chromeRenderRoad)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
