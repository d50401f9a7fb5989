#include <benchmark/benchmark.h>

#include "Application/Runtime/Pipeline/TextMeasurement/AppKitAutocompleteTextMeasurer.h"
#include "Apps/Messages/MessagesApp.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayRenderer.h"
#include "SurfaceAdapters/Projection/SurfaceAdapterSuggestionSurfaceProjector.h"

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

SuggestionPlacement placement() {
    return SuggestionPlacement{
        .composeFrame = {.x = 50, .y = 190, .width = 600, .height = 30},
        .caretRect = {.x = 180.3, .y = 200, .width = 0, .height = 16},
        .remainingInlineWidth = 400,
        .lineHeight = 18,
        .fontName = "Helvetica",
        .fontSize = 13,
    };
}

// One typed character at a ready placement, measured in the placement's font.
void projectKeystroke(benchmark::State& state) {
    const SuggestionSurfaceState base{
        .surfaceID = "messages:field",
        .revisionId = 4,
        .surroundingContextObservationRevision = std::nullopt,
        .draft = "Thanks for the notes, shall we meet tomor",
        .placementReadiness = SuggestionPlacementReadiness::ready(placement()),
        .canInject = true,
        .proofKind = SuggestionSurfaceProofKind::live,
        .projectionBaseDraft = std::nullopt,
    };
    const std::optional<std::string> typed = "r";
    for (auto _ : state) {
        auto projected = SurfaceAdapterSuggestionSurfaceProjector::projectKeystroke(
            base, 5, typed, 0, SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent);
        benchmark::DoNotOptimize(projected);
    }
}
BENCHMARK(projectKeystroke);

const AutocompleteTextStyle style{.fontName = "Helvetica", .fontSize = 13, .lineHeight = 18};

void measurerHit(benchmark::State& state) {
    AppKitAutocompleteTextMeasurer measurer;
    measurer.width(" tomorrow at noon", style);
    for (auto _ : state) benchmark::DoNotOptimize(measurer.width(" tomorrow at noon", style));
}
BENCHMARK(measurerHit);

// Twice as many texts as the width cache holds, in turn: every measurement misses.
void measurerMiss(benchmark::State& state) {
    AppKitAutocompleteTextMeasurer measurer;
    std::vector<std::string> texts;
    for (int i = 0; i < 512; ++i) texts.push_back(" tomorrow at noon " + std::to_string(i));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(measurer.width(texts[next], style));
        next = (next + 1) % texts.size();
    }
}
BENCHMARK(measurerMiss);

// Preparing a panel at the caret and putting it on screen in place of the last one.
void prepareShowAndCommit(benchmark::State& state) {
    TestExecutor executor;
    benchmarks::BenchmarkDesktop::reset();
    auto renderer = AppKitGhostTextOverlayRenderer::make({
        .diagnosticScope = {.eventName = "messages.surface.render.placement",
                            .subsystem = "surface.messages.nativeMac",
                            .appBundleId = std::string(MessagesApp::bundleId)},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
        .verticalAlignment = AppKitGhostTextVerticalAlignment::centeredIntegral,
    });
    const auto where = placement();
    for (auto _ : state) {
        auto commit = renderer->prepareShow("row at noon", where);
        benchmark::DoNotOptimize((*commit)());
    }
    benchmarks::BenchmarkDesktop::reset();
}
BENCHMARK(prepareShowAndCommit);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
