#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsDraftTruthTestSupport.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Mutation = GoogleDocsDraftMutation;
using Requirement = GoogleDocsDraftReadRequirement;
using Source = GoogleDocsDraftSource;

const std::string marker(docsMarker);

// Typing at the end of a Chrome document whose caret the trailing marker proves, with the
// journal fed and the document read the way the runtime does it.
class GoogleDocsDraftTypingTest : public GoogleDocsPageTest {
protected:
    void SetUp() override {
        launch("Chrome/word-document-end.json");
        candidate = discover(GoogleDocsBrowserKind::chrome);
        ASSERT_TRUE(candidate);
        // The fixture's process is shared by every run: start from a settled fence.
        settleHost(processIdentifier);
        docs.emplace(1, 1, processIdentifier);
    }

    // The document as Docs shows it: `text` followed by the marker, the caret after `text`.
    void showDocument(const std::string& lastParagraph) {
        const std::string text = "Quarterly\u00A0notes\n" + lastParagraph;
        setString("text-target", "AXValue", text + "\n\n" + marker);
        const auto end = static_cast<int64_t>(text::utf16Length(text));
        setRange("text-target", end);
        setString("fragment-2", "AXValue", lastParagraph.substr(5));
        setRange("fragment-2", static_cast<int64_t>(text::utf16Length(lastParagraph)) - 5);
        setRange("semantic-group", static_cast<int64_t>(text::utf16Length(lastParagraph)));
    }

    GoogleDocsSelectionResolution resolve() {
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate->element, 0.03f);
        return GoogleDocsChromeSelectionResolver().resolve(*candidate, {range->location, range->length}, reader);
    }

    // The facts read's draft: the journal snapshot scoped to the surface.
    std::optional<GoogleDocsDraftRead> extract(const GoogleDocsScopedInputBuffer& snapshot,
                                               GoogleDocsTextRange selection) {
        const bool sameSurface = snapshot.surfaceID() == docs->surfaceID;
        const bool routeScoped = !snapshot.surfaceID() && snapshot.truthScopeID();
        return GoogleDocsDraftExtractor::extract(
            *candidate, selection, snapshot.text(), snapshot.baseDraft(), snapshot.isAppendOnlySinceBaseDraft(),
            routeScoped, routeScoped && snapshot.hostSettledMutationFence() == snapshot.mutationFence(), false,
            sameSurface && snapshot.pendingInjectedTextCount() > 0, GoogleDocsDraftExtractionPolicy::selectionAnchoredProjection,
            reader);
    }

    bool reconcile(const GoogleDocsScopedInputBuffer& snapshot, const GoogleDocsDraftRead& read,
                   std::optional<GoogleDocsSelectionProjectionAnchor> anchor) {
        return docs->journal.reconcile(snapshot, docsSurface(docs->surfaceID, read.userDraft), read.source, anchor);
    }

    // The anchor of a read whose caret the marker proves: the three positions agree at the end.
    static std::optional<GoogleDocsSelectionProjectionAnchor> anchorAt(int64_t end, int64_t reported) {
        return GoogleDocsSelectionProjectionAnchor::make(end, end, reported, marker);
    }

    std::optional<Candidate> candidate;
    std::optional<ScriptedDocsJournal> docs;
};

TEST_F(GoogleDocsDraftTypingTest, TypingIsJournaledExtractedAndReconciledAcrossFenceRaces) {
    auto& journal = docs->journal;
    const std::string baseline = "Quarterly notes\nNext steps";

    // A refresh begins the scope; its first verified read is adopted through the baseline.
    docs->refresh();
    auto snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.surfaceReadIntent(), GoogleDocsSurfaceReadIntent::allowStructuralDiscovery);
    auto selection = resolve();
    ASSERT_TRUE(selection.terminalBoundaryRead.provenProof());
    ASSERT_EQ(selection.semanticSelectedRange, (GoogleDocsTextRange{26, 0}));
    auto read = extract(snapshot, selection.semanticSelectedRange);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userDraft, baseline);
    EXPECT_EQ(read->source, Source::verifiedAXDocumentText);
    ASSERT_TRUE(reconcile(snapshot, *read, anchorAt(26, 20)));

    // Three characters typed; the document shows only the first.
    for (const char* character : {"x", "y", "z"}) docs->type(character);
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.text(), "xyz");
    EXPECT_EQ(snapshot.baseDraft(), baseline);
    EXPECT_TRUE(snapshot.isAppendOnlySinceBaseDraft());
    EXPECT_EQ(snapshot.mutationFence(), 3u);
    EXPECT_EQ(snapshot.surfaceReadIntent(), GoogleDocsSurfaceReadIntent::cachedStructureOnly);
    EXPECT_EQ(snapshot.projectedSelectionProof(),
              GoogleDocsProjectedSelectionProof::make(docs->surfaceID, 29, 29, 23, marker));

    showDocument("Next stepsx");
    selection = resolve();
    EXPECT_EQ(selection.semanticSelectedRange, (GoogleDocsTextRange{27, 0}));
    host->clearRequests();
    read = extract(snapshot, selection.semanticSelectedRange);
    // One document read, of the editor's own value.
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].elementId, "text-target");
    EXPECT_EQ(requests[0].attribute, "AXValue");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userDraft, baseline + "xyz");
    EXPECT_EQ(read->source, Source::verifiedAXDocumentTextPlusInputBuffer);
    EXPECT_EQ(read->verifiedProjectionBaseDraft, baseline + "x");

    // The journal reads nothing from the page.
    host->clearRequests();
    EXPECT_TRUE(reconcile(snapshot, *read, std::nullopt));  // agrees, kept without adoption
    EXPECT_EQ(journal.snapshot(), snapshot);
    EXPECT_TRUE(host->requests().empty());

    // A keystroke captured after the snapshot refuses the read.
    const uint64_t late = captureKeystroke(processIdentifier);
    EXPECT_FALSE(reconcile(snapshot, *read, std::nullopt));
    // Journaled and handed on, the keystroke waits for the host to settle.
    journal.begin(docs->scope, late, late, false);
    journal.record(Mutation::insert("w"), late);
    EXPECT_EQ(journal.draftReadRequirement(), Requirement::authoritativeAfterHostSettlement(4));
    CaptureFence::recordHostDelivery(late, processIdentifier);
    EXPECT_FALSE(journal.authorizeDraftRead(journal.draftReadRequirement()));
    CaptureFence::recordRuntimeResolution(late, processIdentifier);
    ASSERT_TRUE(journal.authorizeDraftRead(journal.draftReadRequirement()));

    showDocument("Next stepsxyzw");
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.hostSettledMutationFence(), 4u);
    EXPECT_EQ(snapshot.surfaceReadIntent(), GoogleDocsSurfaceReadIntent::allowStructuralDiscovery);
    selection = resolve();
    read = extract(snapshot, selection.semanticSelectedRange);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userDraft, baseline + "xyzw");
    EXPECT_EQ(read->source, Source::verifiedAXDocumentText);
    EXPECT_FALSE(read->verifiedProjectionBaseDraft);
    ASSERT_TRUE(reconcile(snapshot, *read, anchorAt(30, 30)));
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.baseDraft(), baseline + "xyzw");
    EXPECT_EQ(snapshot.text(), "");
    EXPECT_EQ(snapshot.mutationFence(), 0u);

    // An accepted suggestion is injected and proven consumed; a second is rolled back.
    const auto accepted = journal.recordInjectedText(" plan", docs->surfaceID);
    ASSERT_EQ(accepted, 1u);
    EXPECT_TRUE(journal.markInjectedTextHostConsumed(*accepted, docs->surfaceID));
    const auto failed = journal.recordInjectedText("!", docs->surfaceID);
    ASSERT_EQ(failed, 2u);
    EXPECT_EQ(journal.rollbackInjectedText(*failed, docs->surfaceID),
              GoogleDocsInjectedTextRollbackOutcome::removed(
                  {.processIdentifier = processIdentifier,
                   .truthScopeID = docs->scope.opaqueID,
                   .surfaceID = docs->surfaceID,
                   .readRequirement = Requirement::authoritativeAfterHostSettlement(5)}));
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.text(), " plan");
    EXPECT_EQ(snapshot.pendingInjectedTextCount(), 1);
    EXPECT_EQ(snapshot.hostConsumedInjectedTextCount(), 1);

    // The document shows the injected text: the verified read takes it in.
    showDocument("Next stepsxyzw plan");
    selection = resolve();
    read = extract(snapshot, selection.semanticSelectedRange);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userDraft, baseline + "xyzw plan");
    EXPECT_EQ(read->source, Source::verifiedAXDocumentText);
    ASSERT_TRUE(reconcile(snapshot, *read, anchorAt(35, 35)));
    EXPECT_EQ(journal.snapshot().pendingInjectedTextCount(), 0);
    EXPECT_EQ(journal.snapshot().baseDraft(), baseline + "xyzw plan");
}

TEST(GoogleDocsDraftInjection, RollingBackTheOnlySegmentLeavesAnImmediateRead) {
    ScriptedDocsJournal docs;
    docs.start("abc");
    const auto segment = docs.journal.recordInjectedText("d", docs.surfaceID);
    ASSERT_TRUE(segment);
    EXPECT_EQ(docs.journal.rollbackInjectedText(*segment, docs.surfaceID),
              GoogleDocsInjectedTextRollbackOutcome::removed({.processIdentifier = docs.process,
                                                              .truthScopeID = docs.scope.opaqueID,
                                                              .surfaceID = docs.surfaceID,
                                                              .readRequirement = Requirement::immediate()}));
    EXPECT_EQ(docs.journal.snapshot().baseDraft(), "abc");
    EXPECT_EQ(docs.journal.snapshot().text(), "");
}

TEST(GoogleDocsDraftInjection, RollingBackASegmentALaterDeleteDependsOnClearsTheJournal) {
    ScriptedDocsJournal docs;
    docs.start("");
    const auto segment = docs.journal.recordInjectedText("a", docs.surfaceID);
    ASSERT_TRUE(segment);
    docs.type(Mutation::deleteBackward());
    ASSERT_EQ(docs.journal.snapshot().baseDraft(), "");
    EXPECT_EQ(docs.journal.rollbackInjectedText(*segment, docs.surfaceID),
              GoogleDocsInjectedTextRollbackOutcome::invalidated({.processIdentifier = docs.process,
                                                                  .truthScopeID = docs.scope.opaqueID,
                                                                  .surfaceID = docs.surfaceID,
                                                                  .readRequirement = Requirement::immediate()}));
    EXPECT_EQ(docs.journal.snapshot(), GoogleDocsScopedInputBuffer::empty());
}

}  // namespace
}  // namespace corvaline::testing
