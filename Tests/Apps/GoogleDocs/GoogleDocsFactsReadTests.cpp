#include "Platform/Core/UnicodeText.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsSurfaceReadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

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

TEST_F(GoogleDocsFactsReadTest, ScopesTheJournalToTheSurface) {
    const std::string surface = "googleDocs.chrome:doc:t.0:100x150x1100x1200";
    const auto proof = [&](int64_t reported) {
        return GoogleDocsProjectedSelectionProof::make(surface, 3, 3, reported);
    };
    const auto scoped = [&](Buffer::Fields fields) { return Core::scopedInputBuffer(Buffer(std::move(fields)), surface, 40); };
    using Scoped = Core::ScopedInputBuffer;
    // Every captured mutation delivered and journaled.
    const auto journaled = [](Buffer::Fields fields) {
        fields.hostTextMutationGenerationAtReadStart = 5;
        fields.hostDeliveryGenerationAtReadStart = 5;
        fields.journaledHostTextMutationGeneration = 5;
        return fields;
    };

    // Another surface's journal, even with pending injected text, contributes nothing.
    EXPECT_EQ(scoped({.text = "typed", .surfaceID = "googleDocs.chrome:other:t.0:1x1x1x1", .baseDraft = "base", .isAppendOnlySinceBaseDraft = true, .truthScopeID = "scope", .pendingInjectedTextCount = 1}),
              Scoped{});
    // Bound to the route only: provisional, settled once the host settled the last mutation.
    EXPECT_EQ(scoped({.text = "typed", .truthScopeID = "scope", .mutationFence = 4, .hostSettledMutationFence = 3}),
              (Scoped{.text = "typed", .isRouteScopedProvisional = true}));
    EXPECT_EQ(scoped({.text = "typed", .truthScopeID = "scope", .mutationFence = 4, .hostSettledMutationFence = 4}),
              (Scoped{.text = "typed", .isRouteScopedProvisional = true, .isHostSettledProvisional = true}));
    EXPECT_EQ(scoped({.text = "typed"}), (Scoped{.text = "typed"}));
    // Pending injected text for this surface must be retained and is never rebased.
    const auto pending = scoped(journaled({.text = "typed", .surfaceID = surface, .truthScopeID = "scope", .mutationFence = 4, .hostSettledMutationFence = 4, .pendingInjectedTextCount = 1}));
    EXPECT_TRUE(pending.mustRetainInjectedTextProjection);
    EXPECT_FALSE(pending.canRebaseVerifiedAXConflict);
    // A settled journal may rebase; so may an unsettled one whose projection expects this caret.
    const auto rebase = [&](Buffer::Fields fields) { return scoped(journaled(std::move(fields))).canRebaseVerifiedAXConflict; };
    EXPECT_TRUE(rebase({.surfaceID = surface, .truthScopeID = "scope", .mutationFence = 4, .hostSettledMutationFence = 4}));
    EXPECT_TRUE(rebase({.surfaceID = surface, .truthScopeID = "scope", .mutationFence = 4, .hostSettledMutationFence = 3, .projectedSelectionProof = proof(40)}));
    EXPECT_FALSE(rebase({.surfaceID = surface, .truthScopeID = "scope", .mutationFence = 4, .hostSettledMutationFence = 3, .projectedSelectionProof = proof(41)}));
    EXPECT_FALSE(rebase({.surfaceID = surface, .mutationFence = 4, .hostSettledMutationFence = 4}));
    EXPECT_FALSE(rebase({.truthScopeID = "scope", .mutationFence = 4, .hostSettledMutationFence = 4}));
    Buffer::Fields undelivered{.surfaceID = surface, .truthScopeID = "scope", .mutationFence = 4, .hostTextMutationGenerationAtReadStart = 6, .hostDeliveryGenerationAtReadStart = 5, .journaledHostTextMutationGeneration = 5, .hostSettledMutationFence = 4};
    EXPECT_FALSE(scoped(undelivered).canRebaseVerifiedAXConflict);
}

TEST_F(GoogleDocsFactsReadTest, RefusesWhatIsNotOneConsistentObservation) {
    openChrome();
    host->clearRequests();
    const auto read = facts();
    ASSERT_TRUE(read);
    const auto caret = read->reportedSelectedRange;
    const size_t caretReads = host->requestCount("text-target", "AXSelectedTextRange");
    const size_t textReads = host->requestCount("text-target", "AXValue");

    // The journal's route must be the page's.
    EXPECT_FALSE(facts(Buffer({.expectedDocumentID = "another-document", .expectedDocumentTabID = "t.0"})));
    EXPECT_FALSE(facts(Buffer({.expectedDocumentID = "1AbC_dEf-123"})));
    EXPECT_TRUE(facts(Buffer({.expectedDocumentID = "1AbC_dEf-123", .expectedDocumentTabID = "t.0"})));
    EXPECT_TRUE(core->facts(*candidate, 7, Buffer({.expectedDocumentID = "another-document"}), std::nullopt, true, reader));

    // A range the caller read is not read again, and must be a caret too.
    host->clearRequests();
    EXPECT_EQ(facts(Buffer::empty(), caret), read);
    EXPECT_EQ(host->requestCount("text-target", "AXSelectedTextRange"), caretReads - 1);
    EXPECT_FALSE(facts(Buffer::empty(), GoogleDocsTextRange{caret.location, 1}));
    EXPECT_FALSE(facts(Buffer::empty(), GoogleDocsTextRange{-1, 0}));

    // A keystroke before the final re-read of the text, or between the two first reads.
    const std::string raw = rawText();
    std::vector<ax::Answer> answers;
    for (size_t index = 0; index + 1 < textReads; ++index) answers.push_back(ax::Answer::of(ax::Value::string(raw)));
    answers.push_back(ax::Answer::of(ax::Value::string("x" + raw)));
    answerInTurn("text-target", "AXValue", answers);
    EXPECT_FALSE(facts());
    ASSERT_EQ(textReads, 3u);  // the resolver's, the draft's and the final re-read
    answerInTurn("text-target", "AXValue", stringsInTurn({raw, "x" + raw}));
    EXPECT_FALSE(facts());
    answerInTurn("text-target", "AXValue", stringsInTurn({raw}));
    // A caret moved before the stability re-read, the last of the caret reads.
    std::vector<ax::Answer> carets(caretReads - 1, ax::Answer::of(ax::Value::range({caret.location, 0})));
    carets.push_back(ax::Answer::of(ax::Value::range({caret.location + 1, 0})));
    answerInTurn("text-target", "AXSelectedTextRange", carets);
    EXPECT_FALSE(facts());
    remove("text-target", "AXSelectedTextRange");
    host->modifyElement(processIdentifier, "text-target", [](ax::SimulatedElement& node) { node.behaviour.reset(); });
    EXPECT_FALSE(facts());
}

// Without a draft there is nothing to place; a toolbar that cannot give a style says whether a
// later read may place.
TEST_F(GoogleDocsFactsReadTest, ReportsPlacementsItCannotReadInsideTheFacts) {
    openChrome();
    setString("text-target", "AXValue", "\n\n");
    setRange("text-target", 0);
    host->clearRequests();
    const auto empty = facts();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isAuthoritativelyEmptyDocument);
    EXPECT_TRUE(empty->placementReadiness.is<SuggestionPlacementReadiness::RetryableUnavailable>());
    EXPECT_FALSE(empty->invalidatesStructuralCandidate);
    EXPECT_EQ(empty->placementSource, "nil");
    EXPECT_EQ(empty->placementFontSizeSource, "nil");
    EXPECT_EQ(host->requestCount("caret", "AXPosition"), 0u);
    EXPECT_FALSE(empty->selectionProjectionAnchor);

    openChrome();
    setString("font-calibri", "AXValue", "Nonexistent Sans");
    const auto unknownFont = facts();
    ASSERT_TRUE(unknownFont);
    EXPECT_TRUE(unknownFont->placementReadiness.is<SuggestionPlacementReadiness::DefinitiveUnavailable>());
    EXPECT_FALSE(unknownFont->invalidatesStructuralCandidate);
    EXPECT_FALSE(unknownFont->selectionProjectionAnchor);
    EXPECT_EQ(unknownFont->boundaryKind, Kind::hardTextEnd);

    openChrome();
    candidate->fontSizeElement.reset();
    const auto noSizeControl = facts();
    ASSERT_TRUE(noSizeControl);
    EXPECT_TRUE(noSizeControl->placementReadiness.is<SuggestionPlacementReadiness::RetryableUnavailable>());
    EXPECT_TRUE(noSizeControl->invalidatesStructuralCandidate);
}

// Without an authorized marker Chrome asks where the next character is drawn.
TEST_F(GoogleDocsFactsReadTest, BoundaryKindsOfBothHosts) {
    openSafari();
    const std::string raw = rawText();
    // Safari's text area may end in blanks after the caret; visible text after it is mid-line,
    // even a joiner or a mark that belongs to the character before the caret.
    for (const auto& [tail, kind] : {std::pair{std::string(" \n\u00a0\u200b\ufeff"), Kind::hardTextEnd},
                                     {" more", Kind::midLine},
                                     {"\u200c", Kind::midLine},
                                     {"\u0301 ", Kind::midLine}}) {
        SCOPED_TRACE(tail);
        setString("text-area", "AXValue", safariDraft + tail);
        setRange("text-area", units(safariDraft));
        const auto read = facts();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->boundaryKind, kind);
        EXPECT_FALSE(read->visualBoundaryProof);
    }

    openChrome();
    // Text after the caret and no marker: the visual proof is carried, deciding when it can.
    setString("text-target", "AXValue", chromeDraft + " more");
    setRange("text-target", units(chromeDraft));
    const auto midLine = facts();
    ASSERT_TRUE(midLine);
    // Without the marker the Calibri alias cannot place, so the proof has no kind.
    EXPECT_EQ(midLine->boundaryKind, Kind::midLine);
    ASSERT_TRUE(midLine->visualBoundaryProof);
    EXPECT_EQ(midLine->visualBoundaryProof->reason, "missingPlacement");
    EXPECT_FALSE(midLine->selectionProjectionAnchor);
}

}  // namespace
}  // namespace corvaline::testing
