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
// and the caret's placement) is what every Chrome keystroke pays while typing flows.

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementReader.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/GoogleDocsChromeSurfaceHost.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsBrowserURLExtractor.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsDraftRead.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "SurfaceAdapters/GoogleDocs/Safari/GoogleDocsSafariFontSizeCalibrator.h"
#include "SurfaceAdapters/GoogleDocs/Safari/GoogleDocsSafariSurfaceHost.h"
#include "Platform/Core/UnicodeText.h"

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

// The focused Chrome editor of a launched page, found the way the reading core finds it.
std::optional<Finder::FocusedEditableCandidate<AXUIElement>> chromeCandidate(int32_t processIdentifier,
                                                                             const LiveAXReader& reader) {
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, Finder::elementReadTimeout);
    const auto pageURL = GoogleDocsBrowserURLExtractor::extractFromFocusedAncestry(root, reader);
    if (!focused || !pageURL) return std::nullopt;
    return Finder::findViaFocusChain(*focused, std::optional<AXUIElement>{}, *pageURL, true,
                                     GoogleDocsBrowserKind::chrome,
                                     GoogleDocsFocusedEditableDiscoveryPolicy::boundedFocusedAncestryWithTerminalOwnership,
                                     reader, {});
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

// The Word document of the fixtures with a semantic group of 64 fragments and the caret at its
// semantic end.
void chromeDocumentEndProof(benchmark::State& state) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture("Chrome/word-document-end.json"));
    const auto host = desktop.accessibility();
    const auto set = [&](std::string_view id, std::string attribute, ax::Value value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(std::move(value)));
    };
    std::string semantic;
    std::string lastValue;
    for (int index = 0; index < 64; ++index) {
        const std::string value = index == 63 ? "end" : "word" + std::to_string(index) + " ";
        std::string id = index == 0 ? "fragment-1" : index == 1 ? "fragment-2" : "";
        if (id.empty()) {
            ax::SimulatedElement fragment;
            fragment.attributes.insert_or_assign("AXRole", ax::Answer::of(ax::Value::string("AXStaticText")));
            id = host->addElement(processIdentifier, "semantic-group", std::move(fragment));
        }
        set(id, "AXValue", ax::Value::string(value));
        const auto length = static_cast<int64_t>(text::utf16Length(value));
        set(id, "AXSelectedTextRange", ax::Value::range({length, 0}));
        semantic += value;
    }
    const std::string documentText = "Quarterly notes\n" + semantic;
    const auto semanticEnd = static_cast<int64_t>(text::utf16Length(documentText));
    set("text-target", "AXValue", ax::Value::string(documentText + "\n\n3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    set("text-target", "AXSelectedTextRange", ax::Value::range({semanticEnd, 0}));
    set("semantic-group", "AXSelectedTextRange",
        ax::Value::range({static_cast<int64_t>(text::utf16Length(semantic)), 0}));

    const LiveAXReader reader;
    const auto candidate = chromeCandidate(processIdentifier, reader);
    if (!candidate) {
        state.SkipWithError("no editor found");
        return;
    }
    const GoogleDocsChromeSelectionResolver resolver;
    host->clearRequests();
    int64_t proofs = 0;
    for (auto _ : state) {
        const auto resolution = resolver.resolve(*candidate, {semanticEnd, 0}, reader);
        if (!resolution.terminalBoundaryRead.provenProof()) {
            state.SkipWithError("the document end was not proven");
            break;
        }
        ++proofs;
    }
    if (proofs > 0) {
        state.counters["requestsPerProof"] =
            benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(proofs));
    }
    desktop.reset();
}
BENCHMARK(chromeDocumentEndProof)->Unit(benchmark::kMicrosecond);

// One placement read of each Chrome kind on the fixtures of the tests: the toolbar, the caret,
// then the Arial reflow and paragraph column proof, or the Calibri terminal paragraph proof
// with its re-read.
void chromePlacementRead(benchmark::State& state, std::string_view page, bool atDocumentEnd) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture(page));
    const auto host = desktop.accessibility();
    const LiveAXReader reader;
    const auto candidate = chromeCandidate(processIdentifier, reader);
    const auto text = candidate ? reader.stringAttribute("AXValue", candidate->element, 0.03f) : std::nullopt;
    const auto selected = candidate ? reader.textRangeAttribute("AXSelectedTextRange", candidate->element, 0.03f)
                                    : std::nullopt;
    if (!candidate || !text || !selected) {
        state.SkipWithError("no editor found");
        return;
    }
    const GoogleDocsChromePlacementReader placementReader;
    const GoogleDocsTextRange reported{selected->location, 0};
    GoogleDocsSelectionResolution selection;
    GoogleDocsDraftRead draft;
    if (atDocumentEnd) {
        selection = placementReader.selectionResolver().resolve(*candidate, reported, reader);
        const auto* proof = selection.terminalBoundaryRead.provenProof();
        if (!proof) {
            state.SkipWithError("the document end was not proven");
            return;
        }
        draft.userDraft = GoogleDocsTextNormalization::normalized(
            text::substringForUTF16Range(*text, 0, static_cast<std::size_t>(proof->semanticSelectedRange.location))
                .value_or(""));
    }
    host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        const auto read = atDocumentEnd
                              ? static_cast<const GoogleDocsPlacementReading&>(placementReader)
                                    .placementRead(*candidate, selection, draft, "surface", reader)
                              : placementReader.placementRead(*candidate, reported, *text, std::nullopt, std::nullopt,
                                                              reader);
        if (!read.extraction()) {
            state.SkipWithError("the caret was not placed");
            break;
        }
        benchmark::DoNotOptimize(read.extraction()->placement.remainingInlineWidth);
        ++reads;
    }
    if (reads > 0) {
        state.counters["requestsPerRead"] =
            benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(reads));
    }
    desktop.reset();
}

void chromeArialPlacementRead(benchmark::State& state) {
    chromePlacementRead(state, "Chrome/arial-paragraph.json", false);
}
BENCHMARK(chromeArialPlacementRead)->Unit(benchmark::kMicrosecond);

void chromeCalibriPlacementRead(benchmark::State& state) {
    chromePlacementRead(state, "Chrome/calibri-document-end.json", true);
}
BENCHMARK(chromeCalibriPlacementRead)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(safariWidthCalibration)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(safariFontSizeResolve)->Unit(benchmark::kMicrosecond);

// The read of a keystroke: the cached candidate re-proved, then the facts of its document end.
void factsRead(benchmark::State& state, std::string_view page, std::shared_ptr<const GoogleDocsSurfaceHost> surfaceHost) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture(page));
    const auto host = desktop.accessibility();
    if (surfaceHost->browserKind() == GoogleDocsBrowserKind::safari) {
        // Safari's fixture draws the caret after its last word.
        host->setAttribute(processIdentifier, "caret", "AXPosition", ax::Answer::of(ax::Value::point({200, 300})));
        host->setAttribute(processIdentifier, "caret", "AXSize", ax::Answer::of(ax::Value::size({2, 15})));
    }
    const LiveAXReader reader;
    const GoogleDocsSurfaceAdapterCore core(std::move(surfaceHost), std::make_shared<GoogleDocsLiveCandidateCache>());
    const AXUIElement root = AXUIElement::application(processIdentifier);
    const auto discovered = core.focusedLiveCandidate(root, std::nullopt, reader);
    if (!discovered || !core.recordLiveCandidate(root, *discovered)) {
        state.SkipWithError("no editor found");
        return;
    }
    const auto buffer = GoogleDocsScopedInputBuffer::empty();
    host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        const auto live = core.fastLiveCandidateRead(root, std::nullopt, std::nullopt, std::nullopt, std::nullopt, reader);
        const auto facts = live ? core.facts(live->candidate, 1, buffer, std::nullopt, false, reader) : std::nullopt;
        if (!facts || !facts->placementReadiness.is<SuggestionPlacementReadiness::Ready>()) {
            state.SkipWithError("the document end was not read");
            break;
        }
        benchmark::DoNotOptimize(facts->userDraft.size());
        ++reads;
    }
    if (reads > 0) {
        state.counters["requestsPerRead"] =
            benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(reads));
    }
    desktop.reset();
}

void chromeFactsRead(benchmark::State& state) {
    factsRead(state, "Chrome/calibri-document-end.json", std::make_shared<GoogleDocsChromeSurfaceHost>());
}
BENCHMARK(chromeFactsRead)->Unit(benchmark::kMicrosecond);

void safariFactsRead(benchmark::State& state) {
    factsRead(state, "Safari/word-document-end.json", std::make_shared<GoogleDocsSafariSurfaceHost>());
}
BENCHMARK(safariFactsRead)->Unit(benchmark::kMicrosecond);

// The journal projected three characters past an adopted read of the Calibri document end; the
// page shows them.
void chromeProjectedSuggestionRead(benchmark::State& state) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture("Chrome/calibri-document-end.json"));
    const auto host = desktop.accessibility();
    const LiveAXReader reader;
    const GoogleDocsSurfaceAdapterCore core(std::make_shared<GoogleDocsChromeSurfaceHost>(),
                                            std::make_shared<GoogleDocsLiveCandidateCache>());
    const AXUIElement root = AXUIElement::application(processIdentifier);
    const auto candidate = core.focusedLiveCandidate(root, std::nullopt, reader);
    const auto adopted = candidate ? core.facts(*candidate, 1, GoogleDocsScopedInputBuffer::empty(), std::nullopt, false, reader)
                                   : std::nullopt;
    if (!adopted || !adopted->selectionProjectionAnchor) {
        state.SkipWithError("the document end was not read");
        return;
    }
    const auto& anchor = *adopted->selectionProjectionAnchor;
    // The page after typing " now" at the document end: text, selections, last line and caret.
    const std::string typed = " now";
    const auto units = [](std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); };
    const auto raw = *reader.stringAttribute("AXValue", candidate->element, 0.03f);
    auto end = raw.rfind(adopted->selectionProjectionAnchor->terminalMarkerIdentifier().value_or(""));
    while (end > 0 && (raw[end - 1] == '\n' || raw[end - 1] == '\r')) --end;
    const auto set = [&](std::string_view id, std::string attribute, ax::Value value) {
        host->setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(std::move(value)));
    };
    set("text-target", "AXValue", ax::Value::string(raw.substr(0, end) + typed + raw.substr(end)));
    set("text-target", "AXSelectedTextRange", ax::Value::range({anchor.reportedSelectionUTF16Location() + units(typed), 0}));
    const auto group = *reader.textRangeAttribute("AXSelectedTextRange", host->element(processIdentifier, "semantic-group"), 0.03f);
    set("semantic-group", "AXSelectedTextRange", ax::Value::range({group.location + units(typed), 0}));
    host->modifyElement(processIdentifier, "semantic-group", [&](ax::SimulatedElement& node) {
        auto& answers = node.parameterized["AXAttributedStringForRange"];
        auto moved = answers.front();
        moved.parameter = ax::Value::range({group.location + units(typed) - 1, 1});
        answers.push_back(moved);
    });
    const std::string line = std::string("to share the notes") + typed;
    const double width = desktop::Font::named("Arial", 11 * 1.3333333333333333)->width(line);
    set("fragment-2", "AXValue", ax::Value::string(line));
    set("fragment-2", "AXSelectedTextRange", ax::Value::range({units(line), 0}));
    set("fragment-2", "AXSize", ax::Value::size({width, 17}));
    set("caret", "AXPosition", ax::Value::point({292 + width, 330}));

    const std::string projected = adopted->userDraft + typed;
    const auto length = units(projected);
    const GoogleDocsScopedInputBuffer buffer({
        .text = typed,
        .surfaceID = adopted->surfaceID,
        .baseDraft = adopted->userDraft,
        .isAppendOnlySinceBaseDraft = true,
        .expectedDocumentID = "1AbC_dEf-123",
        .expectedDocumentTabID = "t.0",
        .projectedSelectionProof = GoogleDocsProjectedSelectionProof::make(
            adopted->surfaceID, length, anchor.expectedRawAXSemanticEndLocation(length),
            *anchor.expectedReportedSelectionLocation(length), anchor.terminalMarkerIdentifier()),
    });
    host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        const auto read = core.projectedSuggestionSurfaceRead(*candidate, 2, buffer, adopted->surfaceID,
                                                              adopted->userDraft, reader);
        if (!read) {
            state.SkipWithError("the projection was not proven");
            break;
        }
        benchmark::DoNotOptimize(read->surface.draft.size());
        ++reads;
    }
    if (reads > 0) {
        state.counters["requestsPerRead"] =
            benchmark::Counter(static_cast<double>(host->requests().size()) / static_cast<double>(reads));
    }
    desktop.reset();
}
BENCHMARK(chromeProjectedSuggestionRead)->Unit(benchmark::kMicrosecond);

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
