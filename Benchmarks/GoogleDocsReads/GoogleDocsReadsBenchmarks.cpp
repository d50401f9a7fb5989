// The accessibility reads of a Docs page. A full discovery is what a read pays when the live
// candidate cache misses: the page URL, the focus chain, the structural scan and the Office
// ownership, on the Chrome and Safari document pages of the test fixtures. A Chrome document-end
// proof over the most fragments it accepts is what every Chrome read with a trailing marker pays.
// A Chrome placement read, of an Arial paragraph reflowed against its column or of a Calibri
// document end proven by its terminal paragraph, is what every Chrome facts read pays.
// The Safari width calibration over the most tails it tries, and the calibrator's resolve, are
// what every Safari keystroke may pay; they read nothing.
// A facts read of each browser's document end on a cached candidate (its revalidation, then the
// caret, the marker proof, the draft, the placement and the re-reads) is the authoritative read
// of a Docs keystroke. The projected suggestion read (the caret and the text twice, the toolbar
// and the caret's placement) is what every Chrome keystroke pays while typing flows; through the
// Chrome facade it adds the cached editor's revalidation, and without a projection proof the
// facade reads the facts instead. Structural discovery, with its validation, is the walk that
// runs off the main thread, ahead of the typing.

#include "Benchmarks/GoogleDocsReads/GoogleDocsReads.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariFontSizeCalibrator.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Benchmarks/ToolkitBenchmarkMain.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

namespace corvaline::benchmarks::docs_reads {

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

void measureReads(benchmark::State& state, const char* counter, const std::function<const char*()>& read) {
    BenchmarkDesktop::clearAccessibilityRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        if (const char* failure = read()) {
            state.SkipWithError(failure);
            break;
        }
        ++reads;
    }
    if (reads > 0) {
        state.counters[counter] = benchmark::Counter(static_cast<double>(BenchmarkDesktop::accessibilityRequestCount()) /
                                                     static_cast<double>(reads));
    }
}

namespace CORVALINE_FILE_LOCAL {

// A paragraph of 100 words wrapped over several lines at 11 points at 100 % zoom, the caret at
// its end: the last 80 starts are all tried, each with a full size search.
void safariWidthCalibration(benchmark::State& state) {
    const double size = 11 * 1.3333333333333333;
    const SuggestionRect canvas{176, 256, 624, 900};
    std::string paragraph;
    for (int index = 0; index < 100; ++index) paragraph += index == 0 ? "plan" : (index % 7 == 0 ? " quarterly" : " plan");
    const std::string lastLine = GoogleDocsNativePlacementExtractor::wrappedLineSuffix(paragraph, "Arial", size, 624);
    const auto font = desktop::Font::named("Arial", size);
    if (!font) {
        state.SkipWithError("no Arial");
        return;
    }
    const SuggestionRect caret{canvas.x + font->width(lastLine), 300, 0, 17};
    const GoogleDocsTextRange range{static_cast<int64_t>(text::utf16Length(paragraph)), 0};
    const auto tails = GoogleDocsNativePlacementExtractor::calibrationSuffixes(paragraph, true).suffixes.size();
    for (auto _ : state) {
        const auto calibrated = GoogleDocsNativePlacementExtractor::calibratedFontSize(paragraph, range, caret, canvas);
        if (!calibrated) {
            state.SkipWithError("no size proven");
            break;
        }
        benchmark::DoNotOptimize(calibrated);
    }
    state.counters["tails"] = static_cast<double>(tails);
}
// A placement without a proven size on a surface whose learned size does not match: the cache
// look-up, then the provisional size's line-height search.
void safariFontSizeResolve(benchmark::State& state) {
    GoogleDocsSafariFontSizeCalibrator calibrator;
    const auto placement = [](double x, double lineHeight) {
        return SuggestionPlacement{.composeFrame = {80, 160, 816, 1056},
                                   .caretRect = {x, 300, 0, 17},
                                   .remainingInlineWidth = 800 - x,
                                   .lineHeight = lineHeight,
                                   .fontName = "Arial",
                                   .fontSize = std::nullopt};
    };
    const auto learned = calibrator.recordPasteProof("surface", "plan", placement(300, 18), placement(327, 18));
    if (!learned.proof) {
        state.SkipWithError("the paste proof was ignored");
        return;
    }
    const GoogleDocsPlacementExtraction extraction{.placement = placement(300, 17),
                                                   .source = "kixCurrentUserCursorCaret",
                                                   .fontSizeSource = GoogleDocsPlacementFontSizeSource::unresolved};
    for (auto _ : state) {
        auto resolved = calibrator.resolve(extraction, "surface", 11);
        benchmark::DoNotOptimize(resolved.placement.fontSize);
    }
}
BENCHMARK(chromeDocumentDiscovery)->Unit(benchmark::kMicrosecond);
BENCHMARK(safariDocumentDiscovery)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeDocumentEndProof)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeArialPlacementRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeCalibriPlacementRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(safariWidthCalibration)->Unit(benchmark::kMicrosecond);
BENCHMARK(safariFontSizeResolve)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeFactsRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(safariFactsRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeProjectedSuggestionRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeFacadeProjectedSuggestionRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeFacadeLiveSuggestionRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(chromeStructuralDiscovery)->Unit(benchmark::kMicrosecond);
BENCHMARK(safariStructuralDiscovery)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline::benchmarks::docs_reads

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
