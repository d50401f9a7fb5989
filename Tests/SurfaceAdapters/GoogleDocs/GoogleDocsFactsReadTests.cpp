#include "Platform/Core/UnicodeText.h"

#include "Tests/SurfaceAdapters/GoogleDocs/GoogleDocsSurfaceReadTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline::testing {
namespace {

using Kind = GoogleDocsComposeBoundaryKind;

int64_t units(const std::string& text) { return static_cast<int64_t>(text::utf16Length(text)); }

class GoogleDocsFactsReadTest : public GoogleDocsSurfaceReadTest {};

// A keystroke the page already shows is the verified document text; the authorized marker
// proves the end, so the visual line reader never runs; a cached candidate re-proves without a
// walk.
TEST_F(GoogleDocsFactsReadTest, ChromeReadsTheDocumentEndOnceAndRevalidatesWithoutAWalk) {
    openChrome();
    host->clearRequests();
    const auto read = facts(typedOnto(chromeDraft, "es"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->surfaceID, surfaceID);
    EXPECT_EQ(read->revisionId, 7u);
    EXPECT_EQ(read->userDraft, chromeDraft);
    EXPECT_EQ(read->draftSource, GoogleDocsDraftSource::verifiedAXDocumentText);
    EXPECT_EQ(read->boundaryKind, Kind::hardTextEnd);
    EXPECT_FALSE(read->visualBoundaryProof);
    EXPECT_EQ(host->requestCount("AXBoundsForRange"), 0u);
    EXPECT_FALSE(read->terminalBoundaryRejection);
    ASSERT_TRUE(read->placementReadiness.is<SuggestionPlacementReadiness::Ready>());
    EXPECT_EQ(read->placementSource, "kixCurrentUserCursorCaret+terminalParagraphMetricAlias");
    EXPECT_EQ(read->placementFontSizeSource, "hostTerminalParagraphMetric");
    EXPECT_FALSE(read->invalidatesStructuralCandidate);
    EXPECT_EQ(read->inputBufferBaseDraft, std::optional(chromeDraft.substr(0, chromeDraft.size() - 2)));
    ASSERT_TRUE(read->selectionProjectionAnchor);
    const auto& anchor = *read->selectionProjectionAnchor;
    EXPECT_EQ(anchor.semanticEndUTF16Location(), units(chromeDraft));
    EXPECT_EQ(anchor.rawAXSemanticEndUTF16Location(), read->selectedRange.location);
    EXPECT_EQ(anchor.reportedSelectionUTF16Location(), read->reportedSelectedRange.location);
    EXPECT_EQ(anchor.terminalMarkerIdentifier(), std::optional<std::string>(docsMarker));

    const auto entry = core->recordLiveCandidate(root(), *candidate);
    ASSERT_TRUE(entry);
    host->clearRequests();
    const auto live = core->fastLiveCandidateRead(root(), std::nullopt, std::nullopt, std::nullopt, surfaceID, reader);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->cacheIdentity, std::optional(entry->cacheIdentity));
    EXPECT_EQ(host->requestCount("AXChildren"), 0u);
    EXPECT_EQ(host->requestCount("AXValue"), 0u);
    EXPECT_EQ(core->facts(live->candidate, 7, typedOnto(chromeDraft, "es"), std::nullopt, false, reader), read);
}

TEST_F(GoogleDocsFactsReadTest, SafariReadsTheDocumentEndWithoutAnAnchor) {
    openSafari();
    host->clearRequests();
    const auto read = facts(typedOnto(safariDraft, "ps"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userDraft, safariDraft);
    EXPECT_EQ(read->draftSource, GoogleDocsDraftSource::verifiedAXDocumentText);
    EXPECT_EQ(read->boundaryKind, Kind::hardTextEnd);
    EXPECT_EQ(host->requestCount("AXBoundsForRange"), 0u);
    EXPECT_FALSE(read->selectionProjectionAnchor);
    ASSERT_TRUE(read->placementReadiness.is<SuggestionPlacementReadiness::Ready>());
    const auto& placement = read->placementReadiness.as<SuggestionPlacementReadiness::Ready>()->placement;
    EXPECT_EQ(placement.caretRect, (SuggestionRect{200, 300, 0, 15}));
    EXPECT_EQ(placement.fontName, std::optional<std::string>("Arial"));
    EXPECT_EQ(read->placementSource, "kixCurrentUserCursorCaret");
    EXPECT_EQ(read->placementFontSizeSource, "provisionalVisualSize");

    const auto entry = core->recordLiveCandidate(root(), *candidate);
    ASSERT_TRUE(entry);
    host->clearRequests();
    const auto live = core->fastLiveCandidateRead(root(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, reader);
    ASSERT_TRUE(live);
    EXPECT_EQ(host->requestCount("AXChildren"), 0u);
}

}  // namespace
}  // namespace corvaline::testing
