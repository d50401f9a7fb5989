// The accessibility reads of a Docs page. A full discovery is what a read pays when the live
// candidate cache misses: the page URL, the focus chain, the structural scan and the Office
// ownership, on the Chrome and Safari document pages of the test fixtures.

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsBrowserURLExtractor.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvaline {
namespace {

using Finder = GoogleDocsFocusedEditableFinder;

// The fixtures of the tests, found from this source file; a relative source path is relative to
// the build directory, the parent of the benchmarks' output directory.
std::filesystem::path fixture(std::string_view name) {
    std::filesystem::path source(__FILE__);
    if (source.is_relative()) {
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    }
    return source.parent_path().parent_path().parent_path() / "Tests" / "Fixtures" / "Accessibility" / "GoogleDocs" /
           name;
}

void discovery(benchmark::State& state, std::string_view page, GoogleDocsBrowserKind kind,
               GoogleDocsFocusedEditableDiscoveryPolicy policy) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture(page));
    const auto host = desktop.accessibility();
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const LiveAXReader reader;
    host->clearRequests();
    int64_t discoveries = 0;
    for (auto _ : state) {
        const auto pageURL = policy == GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow
                                 ? GoogleDocsBrowserURLExtractor::extract(root, reader)
                                 : GoogleDocsBrowserURLExtractor::extractFromFocusedAncestry(root, reader);
        const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, Finder::elementReadTimeout);
        const auto window = reader.elementAttribute("AXFocusedWindow", *root, Finder::elementReadTimeout);
        if (!pageURL || !focused) {
            state.SkipWithError("the page has no URL or focus");
            break;
        }
        const auto candidate = Finder::findViaFocusChain(*focused, window, *pageURL, true, kind, policy, reader, {});
        if (!candidate) {
            state.SkipWithError("no editor found");
            break;
        }
        benchmark::DoNotOptimize(candidate->composeFrame);
        ++discoveries;
    }
    if (discoveries > 0) {
        state.counters["requestsPerDiscovery"] =
            benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(discoveries));
    }
    desktop.reset();
}

void chromeDocumentDiscovery(benchmark::State& state) {
    discovery(state, "Chrome/document.json", GoogleDocsBrowserKind::chrome,
              GoogleDocsFocusedEditableDiscoveryPolicy::boundedFocusedAncestryWithTerminalOwnership);
}
BENCHMARK(chromeDocumentDiscovery)->Unit(benchmark::kMicrosecond);

void safariDocumentDiscovery(benchmark::State& state) {
    discovery(state, "Safari/document.json", GoogleDocsBrowserKind::safari,
              GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow);
}
BENCHMARK(safariDocumentDiscovery)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
