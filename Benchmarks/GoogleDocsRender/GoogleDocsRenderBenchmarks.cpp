// From a display plan to Docs ghost text on screen in Chrome: the executor's render road on the
// Calibri document end of the test fixtures, its reads bound to the Chrome facade with a journal
// as the runtime host binds them: the render authorization (a fresh discovery, the caret, the
// authoritative read of the document end and the fenced build), the render proof, and the
// preparation and showing of a new panel of the offscreen toolkit, through a render commit on
// the main executor.

#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/GoogleDocsRender/GoogleDocsRenderRoad.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using benchmarks::BenchmarkDesktop;
using benchmarks::docs_render::ChromeDocumentEnd;
using benchmarks::docs_render::ChromeRenderRoad;

void chromeRenderRoad(benchmark::State& state) {
    TestExecutor executor;
    BenchmarkDesktop::reset();
    BenchmarkDesktop::setScreen(1440, 900, 2);
    const int32_t processIdentifier = BenchmarkDesktop::launch(std::filesystem::path(CORVALINE_FIXTURES_DIR) /
                                                               "Accessibility" / "GoogleDocs" / "Chrome" /
                                                               "calibri-document-end.json");
    auto page = ChromeDocumentEnd::read(processIdentifier);
    if (!page) {
        state.SkipWithError("the document end did not read");
        return;
    }
    ChromeRenderRoad road(std::move(page));

    BenchmarkDesktop::clearAccessibilityRequests();
    int64_t shown = 0;
    for (auto _ : state) {
        if (road.render(executor)) ++shown;
    }
    if (shown != state.iterations()) state.SkipWithError("a render was refused");
    if (shown > 0) {
        state.counters["requestsPerRender"] = benchmark::Counter(
            static_cast<double>(BenchmarkDesktop::accessibilityRequestCount()) / static_cast<double>(shown));
    }
    BenchmarkDesktop::reset();
}
BENCHMARK(chromeRenderRoad)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
