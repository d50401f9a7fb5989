#include "Benchmarks/GoogleDocsReads/GoogleDocsReads.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceHost.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Platform/Core/UnicodeText.h"

#include <memory>
#include <optional>
#include <utility>

namespace corvaline::benchmarks::docs_reads {

namespace {

// The page after the user typed " now" at the Calibri document end whose read the journal
// adopted: text, selections, last line and caret moved along; the journal's projection of it.
struct TypedDocumentEnd {
    GoogleDocsFocusedEditableFinder::FocusedEditableCandidate candidate;
    std::string surfaceID;
    std::string baseDraft;
    GoogleDocsScopedInputBuffer buffer;
};

std::optional<TypedDocumentEnd> typeAtTheDocumentEnd(const GoogleDocsSurfaceAdapterCore& core,
                                                     int32_t processIdentifier, const LiveAXReader& reader) {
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
    typeAtCalibriDocumentEnd(processIdentifier, raw.substr(0, end) + typed + raw.substr(end),
                             anchor.reportedSelectionUTF16Location() + units(typed), typed, reader);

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

// The Chrome facade's suggestion read of a keystroke on a cached editor, as the runtime calls
// it: the cached editor re-proved, then the journal's projection (projected) or, for a journal
// without a projection proof, the facts read of the page (live).
void chromeFacadeSuggestionRead(benchmark::State& state, bool projected) {
    BenchmarkDesktop::reset();
    const int32_t processIdentifier = BenchmarkDesktop::launch(fixture("Chrome/calibri-document-end.json"));
    const LiveAXReader reader;
    const GoogleDocsChromeSurfaceAdapter facade;
    const auto page = typeAtTheDocumentEnd(facade.core(), processIdentifier, reader);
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
    measureReads(state, "requestsPerRead", [&]() -> const char* {
        const auto read = facade.suggestionSurfaceRead(root, std::nullopt, 2, buffer);
        if (!read || read->surface.proofKind != expectedKind) {
            return "the surface was not read on the expected path";
        }
        benchmark::DoNotOptimize(read->surface.draft.size());
        return nullptr;
    });
    BenchmarkDesktop::reset();
}

}  // namespace

// The journal projected past an adopted read of the Calibri document end; the page shows it.
void chromeProjectedSuggestionRead(benchmark::State& state) {
    BenchmarkDesktop::reset();
    const int32_t processIdentifier = BenchmarkDesktop::launch(fixture("Chrome/calibri-document-end.json"));
    const LiveAXReader reader;
    const GoogleDocsSurfaceAdapterCore core(std::make_shared<GoogleDocsChromeSurfaceHost>(),
                                            std::make_shared<GoogleDocsLiveCandidateCache>());
    const auto page = typeAtTheDocumentEnd(core, processIdentifier, reader);
    if (!page) {
        state.SkipWithError("the document end was not read");
        return;
    }
    measureReads(state, "requestsPerRead", [&]() -> const char* {
        const auto read = core.projectedSuggestionSurfaceRead(page->candidate, 2, page->buffer, page->surfaceID,
                                                              page->baseDraft, reader);
        if (!read) return "the projection was not proven";
        benchmark::DoNotOptimize(read->surface.draft.size());
        return nullptr;
    });
    BenchmarkDesktop::reset();
}

void chromeFacadeProjectedSuggestionRead(benchmark::State& state) { chromeFacadeSuggestionRead(state, true); }

void chromeFacadeLiveSuggestionRead(benchmark::State& state) { chromeFacadeSuggestionRead(state, false); }

}  // namespace corvaline::benchmarks::docs_reads
