#include "Benchmarks/GoogleDocsReads/GoogleDocsReads.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsBrowserURLExtractor.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftRead.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Core/UnicodeText.h"

#include <optional>

namespace corvaline::benchmarks::docs_reads {

namespace {

using Finder = GoogleDocsFocusedEditableFinder;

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
    BenchmarkDesktop::reset();
    const int32_t processIdentifier = BenchmarkDesktop::launch(fixture(page));
    const std::optional<AXUIElement> root = AXUIElement::application(processIdentifier);
    const LiveAXReader reader;
    measureReads(state, "requestsPerDiscovery", [&]() -> const char* {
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
    BenchmarkDesktop::reset();
}

// One placement read of each Chrome kind on the fixtures of the tests: the toolbar, the caret,
// then the Arial reflow and paragraph column proof, or the Calibri terminal paragraph proof
// with its re-read.
void chromePlacementRead(benchmark::State& state, std::string_view page, bool atDocumentEnd) {
    BenchmarkDesktop::reset();
    const int32_t processIdentifier = BenchmarkDesktop::launch(fixture(page));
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
    measureReads(state, "requestsPerRead", [&]() -> const char* {
        const auto read = atDocumentEnd
                              ? static_cast<const GoogleDocsPlacementReading&>(placementReader)
                                    .placementRead(*candidate, selection, draft, "surface", reader)
                              : placementReader.placementRead(*candidate, reported, *text, std::nullopt, std::nullopt,
                                                              reader);
        if (!read.extraction()) return "the caret was not placed";
        benchmark::DoNotOptimize(read.extraction()->placement.remainingInlineWidth);
        return nullptr;
    });
    BenchmarkDesktop::reset();
}

}  // namespace

void chromeDocumentDiscovery(benchmark::State& state) {
    discovery(state, "Chrome/document.json", GoogleDocsBrowserKind::chrome,
              GoogleDocsFocusedEditableDiscoveryPolicy::boundedFocusedAncestryWithTerminalOwnership);
}

void safariDocumentDiscovery(benchmark::State& state) {
    discovery(state, "Safari/document.json", GoogleDocsBrowserKind::safari,
              GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow);
}

// The Word document of the fixtures with a semantic group of 64 fragments and the caret at its
// semantic end.
void chromeDocumentEndProof(benchmark::State& state) {
    BenchmarkDesktop::reset();
    const int32_t processIdentifier = BenchmarkDesktop::launch(fixture("Chrome/word-document-end.json"));
    const int64_t semanticEnd = spreadSemanticGroup(processIdentifier);

    const LiveAXReader reader;
    const auto candidate = chromeCandidate(processIdentifier, reader);
    if (!candidate) {
        state.SkipWithError("no editor found");
        return;
    }
    const GoogleDocsChromeSelectionResolver resolver;
    measureReads(state, "requestsPerProof", [&]() -> const char* {
        const auto resolution = resolver.resolve(*candidate, {semanticEnd, 0}, reader);
        if (!resolution.terminalBoundaryRead.provenProof()) return "the document end was not proven";
        return nullptr;
    });
    BenchmarkDesktop::reset();
}

void chromeArialPlacementRead(benchmark::State& state) {
    chromePlacementRead(state, "Chrome/arial-paragraph.json", false);
}

void chromeCalibriPlacementRead(benchmark::State& state) {
    chromePlacementRead(state, "Chrome/calibri-document-end.json", true);
}

}  // namespace corvaline::benchmarks::docs_reads
