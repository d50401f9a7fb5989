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

#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementReader.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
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
#include "Benchmarks/ToolkitBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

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

// Runs `read` once per iteration until it answers a failure, which stops the run; `counter` is
// the page's accessibility requests per completed read.
void measureReads(benchmark::State& state, ax::SimulatedAccessibilityHost& host, const char* counter,
                  const std::function<const char*()>& read) {
    host.clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        if (const char* failure = read()) {
            state.SkipWithError(failure);
            break;
        }
        ++reads;
    }
    if (reads > 0) {
        state.counters[counter] =
            benchmark::Counter(static_cast<double>(host.requests().size()) / static_cast<double>(reads));
    }
}

// The focused Chrome editor of a launched page, found the way the reading core finds it.
std::optional<Finder::FocusedEditableCandidate> chromeCandidate(int32_t processIdentifier,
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
    measureReads(state, *host, "requestsPerDiscovery", [&]() -> const char* {
        const auto pageURL = policy == GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow
                                 ? GoogleDocsBrowserURLExtractor::extract(root, reader)
                                 : GoogleDocsBrowserURLExtractor::extractFromFocusedAncestry(root, reader);
        const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, Finder::elementReadTimeout);
        const auto window = reader.elementAttribute("AXFocusedWindow", *root, Finder::elementReadTimeout);
        if (!pageURL || !focused) return "the page has no URL or focus";
        const auto candidate = Finder::findViaFocusChain(*focused, window, *pageURL, true, kind, policy, reader, {});
        if (!candidate) return "no editor found";
        benchmark::DoNotOptimize(candidate->composeFrame);
        return nullptr;
    });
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
    measureReads(state, *host, "requestsPerProof", [&]() -> const char* {
        const auto resolution = resolver.resolve(*candidate, {semanticEnd, 0}, reader);
        if (!resolution.terminalBoundaryRead.provenProof()) return "the document end was not proven";
        return nullptr;
    });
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
    measureReads(state, *host, "requestsPerRead", [&]() -> const char* {
        const auto read = atDocumentEnd
                              ? static_cast<const GoogleDocsPlacementReading&>(placementReader)
                                    .placementRead(*candidate, selection, draft, "surface", reader)
                              : placementReader.placementRead(*candidate, reported, *text, std::nullopt, std::nullopt,
                                                              reader);
        if (!read.extraction()) return "the caret was not placed";
        benchmark::DoNotOptimize(read.extraction()->placement.remainingInlineWidth);
        return nullptr;
    });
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
    measureReads(state, *host, "requestsPerRead", [&]() -> const char* {
        const auto live = core.fastLiveCandidateRead(root, std::nullopt, std::nullopt, std::nullopt, std::nullopt, reader);
        const auto facts = live ? core.facts(live->candidate, 1, buffer, std::nullopt, false, reader) : std::nullopt;
        if (!facts || !facts->placementReadiness.is<SuggestionPlacementReadiness::Ready>()) {
            return "the document end was not read";
        }
        benchmark::DoNotOptimize(facts->userDraft.size());
        return nullptr;
    });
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

// The page after the user typed " now" at the Calibri document end whose read the journal
// adopted: text, selections, last line and caret moved along; the journal's projection of it.
struct TypedDocumentEnd {
    GoogleDocsFocusedEditableFinder::FocusedEditableCandidate candidate;
    std::string surfaceID;
    std::string baseDraft;
    GoogleDocsScopedInputBuffer buffer;
};

std::optional<TypedDocumentEnd> typeAtTheDocumentEnd(const GoogleDocsSurfaceAdapterCore& core,
                                                     int32_t processIdentifier, ax::SimulatedAccessibilityHost& host,
                                                     const LiveAXReader& reader) {
    const AXUIElement root = AXUIElement::application(processIdentifier);
    const auto candidate = core.focusedLiveCandidate(root, std::nullopt, reader);
    const auto adopted = candidate ? core.facts(*candidate, 1, GoogleDocsScopedInputBuffer::empty(), std::nullopt, false, reader)
                                   : std::nullopt;
    if (!adopted || !adopted->selectionProjectionAnchor) return std::nullopt;
    const auto& anchor = *adopted->selectionProjectionAnchor;
    const std::string typed = " now";
    const auto units = [](std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); };
    const auto raw = *reader.stringAttribute("AXValue", candidate->element, 0.03f);
    auto end = raw.rfind(anchor.terminalMarkerIdentifier().value_or(""));
    while (end > 0 && (raw[end - 1] == '\n' || raw[end - 1] == '\r')) --end;
    const auto set = [&](std::string_view id, std::string attribute, ax::Value value) {
        host.setAttribute(processIdentifier, id, std::move(attribute), ax::Answer::of(std::move(value)));
    };
    set("text-target", "AXValue", ax::Value::string(raw.substr(0, end) + typed + raw.substr(end)));
    set("text-target", "AXSelectedTextRange", ax::Value::range({anchor.reportedSelectionUTF16Location() + units(typed), 0}));
    const auto group = *reader.textRangeAttribute("AXSelectedTextRange", host.element(processIdentifier, "semantic-group"), 0.03f);
    set("semantic-group", "AXSelectedTextRange", ax::Value::range({group.location + units(typed), 0}));
    host.modifyElement(processIdentifier, "semantic-group", [&](ax::SimulatedElement& node) {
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
    return TypedDocumentEnd{
        .candidate = *candidate,
        .surfaceID = adopted->surfaceID,
        .baseDraft = adopted->userDraft,
        .buffer = GoogleDocsScopedInputBuffer({
            .text = typed,
            .surfaceID = adopted->surfaceID,
            .baseDraft = adopted->userDraft,
            .isAppendOnlySinceBaseDraft = true,
            .expectedDocumentID = "1AbC_dEf-123",
            .expectedDocumentTabID = "t.0",
            .projectedSelectionProof = GoogleDocsProjectedSelectionProof::make(
                adopted->surfaceID, length, anchor.expectedRawAXSemanticEndLocation(length),
                *anchor.expectedReportedSelectionLocation(length), anchor.terminalMarkerIdentifier()),
        }),
    };
}

// The journal projected past an adopted read of the Calibri document end; the page shows it.
void chromeProjectedSuggestionRead(benchmark::State& state) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture("Chrome/calibri-document-end.json"));
    const auto host = desktop.accessibility();
    const LiveAXReader reader;
    const GoogleDocsSurfaceAdapterCore core(std::make_shared<GoogleDocsChromeSurfaceHost>(),
                                            std::make_shared<GoogleDocsLiveCandidateCache>());
    const auto page = typeAtTheDocumentEnd(core, processIdentifier, *host, reader);
    if (!page) {
        state.SkipWithError("the document end was not read");
        return;
    }
    measureReads(state, *host, "requestsPerRead", [&]() -> const char* {
        const auto read = core.projectedSuggestionSurfaceRead(page->candidate, 2, page->buffer, page->surfaceID,
                                                              page->baseDraft, reader);
        if (!read) return "the projection was not proven";
        benchmark::DoNotOptimize(read->surface.draft.size());
        return nullptr;
    });
    desktop.reset();
}
BENCHMARK(chromeProjectedSuggestionRead)->Unit(benchmark::kMicrosecond);

// The Chrome facade's suggestion read of a keystroke on a cached editor, as the runtime calls
// it: the cached editor re-proved, then the journal's projection (projected) or, for a journal
// without a projection proof, the facts read of the page (live).
void chromeFacadeSuggestionRead(benchmark::State& state, bool projected) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture("Chrome/calibri-document-end.json"));
    const auto host = desktop.accessibility();
    const LiveAXReader reader;
    const GoogleDocsChromeSurfaceAdapter facade;
    const auto page = typeAtTheDocumentEnd(facade.core(), processIdentifier, *host, reader);
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    if (!page || !facade.core().recordLiveCandidate(*root, page->candidate)) {
        state.SkipWithError("the document end was not read");
        return;
    }
    auto fields = GoogleDocsScopedInputBuffer::Fields{.text = page->buffer.text(),
                                                      .surfaceID = page->surfaceID,
                                                      .baseDraft = page->baseDraft,
                                                      .isAppendOnlySinceBaseDraft = true,
                                                      .expectedDocumentID = "1AbC_dEf-123",
                                                      .expectedDocumentTabID = "t.0"};
    if (projected) fields.projectedSelectionProof = page->buffer.projectedSelectionProof();
    const GoogleDocsScopedInputBuffer buffer(std::move(fields));
    const auto expectedKind = projected ? SuggestionSurfaceProofKind::projected : SuggestionSurfaceProofKind::live;
    measureReads(state, *host, "requestsPerRead", [&]() -> const char* {
        const auto read = facade.suggestionSurfaceRead(root, std::nullopt, 2, buffer);
        if (!read || read->surface.proofKind != expectedKind) {
            return "the surface was not read on the expected path";
        }
        benchmark::DoNotOptimize(read->surface.draft.size());
        return nullptr;
    });
    desktop.reset();
}

void chromeFacadeProjectedSuggestionRead(benchmark::State& state) { chromeFacadeSuggestionRead(state, true); }
BENCHMARK(chromeFacadeProjectedSuggestionRead)->Unit(benchmark::kMicrosecond);

void chromeFacadeLiveSuggestionRead(benchmark::State& state) { chromeFacadeSuggestionRead(state, false); }
BENCHMARK(chromeFacadeLiveSuggestionRead)->Unit(benchmark::kMicrosecond);

// The walk structural discovery runs off the main thread: the page URL, the focus chain, the
// structural scan and the Office ownership, then the structural validation with the inline
// style controls, on each browser's document end.
void structuralDiscovery(benchmark::State& state, std::string_view page,
                         std::shared_ptr<const GoogleDocsSurfaceHost> surfaceHost) {
    auto& desktop = desktop::SimulatedDesktop::shared();
    desktop.reset();
    const int32_t processIdentifier = desktop.launch(fixture(page));
    const auto host = desktop.accessibility();
    const LiveAXReader reader;
    const AXUIElement root = AXUIElement::application(processIdentifier);
    const auto& access = surfaceHost->candidateAccess();
    measureReads(state, *host, "requestsPerDiscovery", [&]() -> const char* {
        const auto entry = GoogleDocsSurfaceAdapterCore::structuralDiscovery(
            root, std::nullopt, surfaceHost->browserKind(), access.discoveryPolicy(), access.cachedCandidateValidation(),
            reader, {});
        if (!entry) return "no editor found";
        benchmark::DoNotOptimize(entry->surfaceID.size());
        return nullptr;
    });
    desktop.reset();
}

void chromeStructuralDiscovery(benchmark::State& state) {
    structuralDiscovery(state, "Chrome/calibri-document-end.json", std::make_shared<GoogleDocsChromeSurfaceHost>());
}
BENCHMARK(chromeStructuralDiscovery)->Unit(benchmark::kMicrosecond);

void safariStructuralDiscovery(benchmark::State& state) {
    structuralDiscovery(state, "Safari/word-document-end.json", std::make_shared<GoogleDocsSafariSurfaceHost>());
}
BENCHMARK(safariStructuralDiscovery)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline

CORVALINE_TOOLKIT_BENCHMARK_MAIN()
