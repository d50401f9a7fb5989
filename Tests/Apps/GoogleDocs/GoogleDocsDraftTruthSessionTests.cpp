#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsDraftTruthTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Mutation = GoogleDocsDraftMutation;
using Requirement = GoogleDocsDraftReadRequirement;

constexpr uint64_t maxID = std::numeric_limits<uint64_t>::max();
const std::string marker = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

GoogleDocsSelectionProjectionAnchor anchor(int64_t semanticEnd, int64_t rawEnd, int64_t reported,
                                           std::optional<std::string> terminalMarker = std::nullopt) {
    return *GoogleDocsSelectionProjectionAnchor::make(semanticEnd, rawEnd, reported, std::move(terminalMarker));
}

TEST(GoogleDocsDraftTruthSession, AnInactiveJournalIgnoresEverything) {
    ScriptedDocsJournal docs;
    auto& journal = docs.journal;
    journal.record(Mutation::insert("a"), captureKeystroke(docs.process));
    EXPECT_FALSE(journal.recordInjectedText("a", docs.surfaceID));
    EXPECT_EQ(journal.rollbackInjectedText(1, docs.surfaceID), GoogleDocsInjectedTextRollbackOutcome::ignored());
    EXPECT_TRUE(journal.authorizeDraftRead(Requirement::immediate()));
    EXPECT_FALSE(journal.authorizeDraftRead(Requirement::authoritativeAfterHostSettlement(1)));
    EXPECT_EQ(journal.snapshot(), GoogleDocsScopedInputBuffer::empty());
    EXPECT_FALSE(journal.reconcile(journal.snapshot(), docsSurface(docs.surfaceID, "a"),
                                   GoogleDocsDraftSource::verifiedAXDocumentText, std::nullopt));
    EXPECT_EQ(journal.draftReadRequirement(), Requirement::immediate());
}

// What a Backspace leaves: a shorter projected draft, or an invalidate when the journal cannot
// know which character it removed.
TEST(GoogleDocsDraftTruthSession, DeletesRemoveWholeCharactersOrInvalidate) {
    struct Case {
        const char* name;
        std::optional<std::string> adopted;
        std::vector<std::string> typedBefore;
        std::optional<std::string> baseDraftAfterDelete;  // absent: invalidated
    };
    const Case cases[] = {
        {"no draft, nothing pending", std::nullopt, {}, std::nullopt},
        {"after letters", "abc", {}, "ab"},
        {"after a typed letter", "abc", {"d"}, "abc"},
        {"after a line feed in the draft", "abc\n", {}, std::nullopt},
        {"after a typed line feed", "abc", {"\n"}, std::nullopt},
        {"after a paragraph separator", "abc\u2029", {}, std::nullopt},
        {"after an emoji of several scalars", "hi \U0001F469\u200D\U0001F4BB", {}, "hi "},
        {"after a toned emoji", "ok\U0001F44D\U0001F3FD", {}, "ok"},
        {"after a combining mark", "cafe\u0301", {}, "caf"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedDocsJournal docs;
        if (testCase.adopted) {
            docs.start(*testCase.adopted);
        } else {
            docs.refresh();
        }
        for (const auto& text : testCase.typedBefore) docs.type(text);
        const uint64_t generation = docs.type(Mutation::deleteBackward());
        const auto snapshot = docs.journal.snapshot();
        EXPECT_EQ(snapshot.text(), "");
        EXPECT_FALSE(snapshot.isAppendOnlySinceBaseDraft());
        EXPECT_EQ(snapshot.journaledHostTextMutationGeneration(), generation);
        EXPECT_EQ(snapshot.baseDraft(), testCase.baseDraftAfterDelete);
        if (!testCase.baseDraftAfterDelete) {
            // The draft state is gone; only the invalidate is pending.
            EXPECT_FALSE(snapshot.surfaceID());
            EXPECT_EQ(snapshot.mutationFence(), 1u + testCase.typedBefore.size());
            EXPECT_FALSE(snapshot.projectedSelectionProof());
        }
        EXPECT_EQ(docs.journal.draftReadRequirement(),
                  Requirement::authoritativeAfterHostSettlement(*snapshot.mutationFence()));
    }
}

TEST(GoogleDocsDraftTruthSession, ASpaceAfterACollapsibleSpaceIsNotJournaledButItsKeystrokeIs) {
    ScriptedDocsJournal docs;
    docs.start("ab");
    docs.type("c\u00A0");
    auto& journal = docs.journal;
    ASSERT_TRUE(journal.authorizeDraftRead(journal.draftReadRequirement()));
    ASSERT_EQ(journal.snapshot().hostSettledMutationFence(), 1u);

    const uint64_t space = docs.type(" ");
    auto snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.text(), "c\u00A0");
    EXPECT_EQ(snapshot.mutationFence(), 1u);
    EXPECT_EQ(snapshot.journaledHostTextMutationGeneration(), space);
    EXPECT_FALSE(snapshot.hostSettledMutationFence());
    // Any run of collapsible spaces counts, and an injected one is refused the same way.
    docs.type("\u202F\u00A0");
    EXPECT_FALSE(journal.recordInjectedText(" ", docs.surfaceID));
    EXPECT_EQ(journal.snapshot().text(), "c\u00A0");
    // Other white space is text.
    docs.type("\t");
    EXPECT_EQ(journal.snapshot().text(), "c\u00A0\t");
}

TEST(GoogleDocsDraftTruthSession, BothCountersWrapToOneAndNeverIssueZero) {
    ScriptedDocsJournal docs(maxID, maxID);
    docs.start("a");
    docs.type("b");
    EXPECT_EQ(docs.journal.snapshot().mutationFence(), maxID);
    docs.type("c");
    EXPECT_EQ(docs.journal.snapshot().mutationFence(), 1u);

    ScriptedDocsJournal injected(7, maxID);
    injected.start("a");
    EXPECT_EQ(injected.journal.recordInjectedText("b", injected.surfaceID), maxID);
    EXPECT_EQ(injected.journal.recordInjectedText("c", injected.surfaceID), 1u);
    EXPECT_EQ(injected.journal.snapshot().mutationFence(), 8u);
    EXPECT_EQ(injected.journal.snapshot().pendingInjectedTextCount(), 2);

    // A counter handed 0 starts at 1.
    ScriptedDocsJournal zero(0, 0);
    zero.start("a");
    EXPECT_EQ(zero.journal.recordInjectedText("b", zero.surfaceID), 1u);
    EXPECT_EQ(zero.journal.snapshot().mutationFence(), 1u);
}

TEST(GoogleDocsDraftTruthSession, ABeginOfTheSameScopeRenewsOnlyAnEmptyJournalAndOnlyForARefresh) {
    ScriptedDocsJournal docs;
    auto& journal = docs.journal;
    // A keystroke's begin starts the scope without baseline acquisition.
    const uint64_t first = captureKeystroke(docs.process);
    settleHost(docs.process);
    journal.begin(docs.scope, first, first, false);
    EXPECT_EQ(journal.snapshot().surfaceReadIntent(), GoogleDocsSurfaceReadIntent::cachedStructureOnly);
    EXPECT_FALSE(docs.adopt("abc"));

    // Another keystroke's begin of the same scope changes nothing.
    const uint64_t second = captureKeystroke(docs.process);
    settleHost(docs.process);
    journal.begin(docs.scope, second, second, false);
    auto snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.baselineCaptureGenerationFence(), first);
    EXPECT_FALSE(docs.adopt("abc"));

    // A refresh of the same, still empty scope takes the fences of now and allows a first read.
    journal.begin(docs.scope, second, second, true);
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.baselineCaptureGenerationFence(), second);
    EXPECT_EQ(snapshot.baselineRuntimeResolutionFence(), second);
    EXPECT_EQ(snapshot.surfaceReadIntent(), GoogleDocsSurfaceReadIntent::allowStructuralDiscovery);
    EXPECT_TRUE(docs.adopt("abc"));

    // Once a draft is adopted a refresh of the same scope changes nothing either.
    journal.begin(docs.scope, std::nullopt, std::nullopt, true);
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.baseDraft(), "abc");
    EXPECT_FALSE(snapshot.baselineCaptureGenerationFence());
    EXPECT_EQ(snapshot.surfaceReadIntent(), GoogleDocsSurfaceReadIntent::cachedStructureOnly);

    // Another scope restarts the journal.
    auto other = docs.scope;
    other.expectedDocumentTabID = "t.1";
    journal.begin(other, 5, 4, false);
    snapshot = journal.snapshot();
    EXPECT_FALSE(snapshot.baseDraft());
    EXPECT_FALSE(snapshot.surfaceID());
    EXPECT_FALSE(snapshot.journaledHostTextMutationGeneration());
    EXPECT_EQ(snapshot.baselineCaptureGenerationFence(), 5u);
    EXPECT_EQ(snapshot.baselineRuntimeResolutionFence(), 4u);
    EXPECT_EQ(snapshot.expectedDocumentTabID(), "t.1");
}

TEST(GoogleDocsDraftTruthSession, AFirstReadNeedsTheBaselineItWasBegunWith) {
    struct Case {
        const char* name;
        std::function<void(ScriptedDocsJournal&)> between;  // after the refresh, before the snapshot
        bool adopts;
    };
    const Case cases[] = {
        {"nothing happened", [](ScriptedDocsJournal&) {}, true},
        {"a keystroke captured and settled", [](ScriptedDocsJournal& docs) {
             captureKeystroke(docs.process);
             settleHost(docs.process);
         },
         false},
        {"a keystroke journaled", [](ScriptedDocsJournal& docs) { docs.type("x"); }, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedDocsJournal docs;
        captureKeystroke(docs.process);
        settleHost(docs.process);
        docs.refresh();
        testCase.between(docs);
        EXPECT_EQ(docs.adopt("abc"), testCase.adopts);
    }
    // A first read that leaned on the buffer is never adopted.
    ScriptedDocsJournal docs;
    docs.refresh();
    EXPECT_FALSE(docs.adopt("abc", std::nullopt, GoogleDocsDraftSource::verifiedAXDocumentTextRetainingInputBuffer));
    EXPECT_TRUE(docs.adopt("abc"));
}

TEST(GoogleDocsDraftTruthSession, AuthorizationNeedsTheLastPendingIdAndASettledHost) {
    ScriptedDocsJournal docs;
    docs.start("ab");
    auto& journal = docs.journal;
    docs.type("c");
    docs.type("d", false);  // captured and journaled, not yet handed to the browser
    const auto stale = Requirement::authoritativeAfterHostSettlement(1);
    const auto current = Requirement::authoritativeAfterHostSettlement(2);
    EXPECT_EQ(journal.draftReadRequirement(), current);
    EXPECT_FALSE(journal.authorizeDraftRead(current));

    CaptureFence::recordHostDelivery(2, docs.process);
    EXPECT_FALSE(journal.authorizeDraftRead(current));  // delivered, not resolved
    CaptureFence::recordRuntimeResolution(2, docs.process);
    EXPECT_FALSE(journal.authorizeDraftRead(stale));
    EXPECT_TRUE(journal.authorizeDraftRead(current));
    EXPECT_EQ(journal.draftReadRequirement(), Requirement::immediate());
    EXPECT_EQ(journal.snapshot().hostSettledMutationFence(), 2u);
    EXPECT_EQ(journal.snapshot().surfaceReadIntent(), GoogleDocsSurfaceReadIntent::allowStructuralDiscovery);

    // A keystroke captured but not yet journaled undoes the settlement.
    captureKeystroke(docs.process);
    settleHost(docs.process);
    EXPECT_EQ(journal.draftReadRequirement(), current);
    EXPECT_FALSE(journal.snapshot().hostSettledMutationFence());
    EXPECT_FALSE(journal.authorizeDraftRead(current));
    EXPECT_TRUE(journal.authorizeDraftRead(Requirement::immediate()));
}

TEST(GoogleDocsDraftTruthSession, ReconcileRefusals) {
    struct Case {
        const char* name;
        std::function<void(ScriptedDocsJournal&)> afterSnapshot;
        std::string readDraft;
        GoogleDocsDraftSource source;
        std::optional<GoogleDocsSelectionProjectionAnchor> anchor;
        bool result;
        std::optional<std::string> baseDraftAfter;  // of a fresh snapshot
        bool readsAnotherSurface = false;
    };
    const auto verified = GoogleDocsDraftSource::verifiedAXDocumentText;
    const auto plusBuffer = GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer;
    const auto nothing = [](ScriptedDocsJournal&) {};
    const Case cases[] = {
        {"an agreeing verified read", nothing, "abcd", verified, anchor(4, 4, 4), true, "abcd"},
        {"an agreeing read on the buffer is kept, not adopted", nothing, "abcd", plusBuffer, std::nullopt, true, "abc"},
        {"a read on the buffer that disagrees", nothing, "abcx", plusBuffer, std::nullopt, false, "abc"},
        {"a contradicting verified read wins", nothing, "xyz", verified, std::nullopt, true, "xyz"},
        {"an anchor that ends elsewhere", nothing, "abcd", verified, anchor(3, 3, 3), false, "abc"},
        {"a keystroke captured after the snapshot",
         [](ScriptedDocsJournal& docs) { captureKeystroke(docs.process); }, "abcd", verified, std::nullopt, false,
         "abc"},
        {"a keystroke journaled after the snapshot",
         [](ScriptedDocsJournal& docs) { docs.journal.record(GoogleDocsDraftMutation::insert("e"), std::nullopt); },
         "abcd", verified, std::nullopt, false, "abc"},
        {"a read of another surface clears the journal", nothing, "abcd", verified, std::nullopt, false, std::nullopt,
         true},
        {"another scope began", [](ScriptedDocsJournal& docs) {
             auto other = docs.scope;
             other.opaqueID += ":2";
             docs.journal.begin(other, std::nullopt, std::nullopt, true);
         },
         "abcd", verified, std::nullopt, false, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedDocsJournal docs;
        docs.start("abc");
        docs.type("d");
        const auto snapshot = docs.journal.snapshot();
        testCase.afterSnapshot(docs);
        const std::string surfaceID = testCase.readsAnotherSurface ? "googleDocs.chrome:other" : docs.surfaceID;
        EXPECT_EQ(docs.journal.reconcile(snapshot, docsSurface(surfaceID, testCase.readDraft), testCase.source,
                                         testCase.anchor),
                  testCase.result);
        const auto after = docs.journal.snapshot();
        EXPECT_EQ(after.baseDraft(), testCase.baseDraftAfter);
        if (testCase.readsAnotherSurface) {
            EXPECT_EQ(after, GoogleDocsScopedInputBuffer::empty());
        }
    }
}

TEST(GoogleDocsDraftTruthSession, PendingInjectedTextKeepsAContradictingReadOut) {
    ScriptedDocsJournal docs;
    docs.start("abc");
    auto& journal = docs.journal;
    ASSERT_EQ(journal.recordInjectedText(" next", docs.surfaceID), 1u);
    auto snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.text(), " next");
    EXPECT_EQ(snapshot.pendingInjectedTextCount(), 1);
    EXPECT_EQ(snapshot.hostConsumedInjectedTextCount(), 0);
    EXPECT_FALSE(journal.reconcile(snapshot, docsSurface(docs.surfaceID, "abc"),
                                   GoogleDocsDraftSource::verifiedAXDocumentText, std::nullopt));
    EXPECT_TRUE(journal.markInjectedTextHostConsumed(1, docs.surfaceID));
    EXPECT_TRUE(journal.markInjectedTextHostConsumed(1, docs.surfaceID));
    EXPECT_FALSE(journal.markInjectedTextHostConsumed(2, docs.surfaceID));
    EXPECT_FALSE(journal.markInjectedTextHostConsumed(1, "googleDocs.chrome:other"));
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.hostConsumedInjectedTextCount(), 1);
    // A consumed segment is still pending: the read must show it.
    EXPECT_FALSE(journal.reconcile(snapshot, docsSurface(docs.surfaceID, "abc"),
                                   GoogleDocsDraftSource::verifiedAXDocumentText, std::nullopt));
    EXPECT_TRUE(journal.reconcile(snapshot, docsSurface(docs.surfaceID, "abc next"),
                                  GoogleDocsDraftSource::verifiedAXDocumentText, std::nullopt));
    snapshot = journal.snapshot();
    EXPECT_EQ(snapshot.baseDraft(), "abc next");
    EXPECT_EQ(snapshot.pendingInjectedTextCount(), 0);
}

TEST(GoogleDocsDraftTruthSession, InjectedTextIsJournaledOnlyForTheAdoptedSurface) {
    ScriptedDocsJournal docs;
    docs.refresh();
    EXPECT_FALSE(docs.journal.recordInjectedText("a", docs.surfaceID));  // nothing adopted yet
    docs.adopt("x");
    EXPECT_FALSE(docs.journal.recordInjectedText("", docs.surfaceID));
    EXPECT_FALSE(docs.journal.recordInjectedText("a", "googleDocs.chrome:other"));
    EXPECT_EQ(docs.journal.snapshot().mutationFence(), 0u);
    EXPECT_EQ(docs.journal.rollbackInjectedText(1, docs.surfaceID), GoogleDocsInjectedTextRollbackOutcome::ignored());
    const uint64_t generation = docs.type("y");
    EXPECT_EQ(docs.journal.recordInjectedText("z", docs.surfaceID), 1u);
    // The acceptance leaves the keystroke accounting alone.
    EXPECT_EQ(docs.journal.snapshot().journaledHostTextMutationGeneration(), generation);
    EXPECT_EQ(docs.journal.rollbackInjectedText(1, "googleDocs.chrome:other"),
              GoogleDocsInjectedTextRollbackOutcome::ignored());
    EXPECT_EQ(docs.journal.rollbackInjectedText(9, docs.surfaceID), GoogleDocsInjectedTextRollbackOutcome::ignored());
}

TEST(GoogleDocsDraftTruthSession, SnapshotCases) {
    struct Case {
        const char* name;
        std::optional<std::string> adopted;
        std::vector<Mutation> typed;
        std::string text;
        std::optional<std::string> baseDraft;
        bool appendOnly;
        std::optional<int64_t> proofSemanticEnd;
    };
    const Case cases[] = {
        {"nothing pending", "abc", {}, "", "abc", true, 3},
        {"only inserts", "abc", {Mutation::insert("d"), Mutation::insert("\U0001F600")}, "d\U0001F600", "abc", true, 6},
        {"only inserts without a draft", std::nullopt, {Mutation::insert("d"), Mutation::insert("e")}, "de", std::nullopt, false, std::nullopt},
        {"a delete over a draft", "abc", {Mutation::deleteBackward()}, "", "ab", false, 2},
        {"a delete after inserts", "abc", {Mutation::insert("de"), Mutation::deleteBackward()}, "", "abcd", false, 4},
        {"an invalidate", "abc", {Mutation::insert("d"), Mutation::invalidate()}, "", std::nullopt, false, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedDocsJournal docs;
        if (testCase.adopted) {
            docs.start(*testCase.adopted, anchor(3, 5, 2, marker));
        } else {
            docs.refresh();
        }
        for (const auto& mutation : testCase.typed) docs.type(mutation);
        const auto snapshot = docs.journal.snapshot();
        const auto now = CaptureFence::snapshot(docs.process);
        EXPECT_EQ(snapshot.text(), testCase.text);
        EXPECT_EQ(snapshot.baseDraft(), testCase.baseDraft);
        EXPECT_EQ(snapshot.isAppendOnlySinceBaseDraft(), testCase.appendOnly);
        EXPECT_EQ(snapshot.truthScopeID(), docs.scope.opaqueID);
        EXPECT_EQ(snapshot.processIdentifier(), docs.process);
        EXPECT_EQ(snapshot.expectedDocumentID(), "doc");
        EXPECT_EQ(snapshot.mutationFence(), testCase.typed.size());
        EXPECT_EQ(snapshot.hostTextMutationGenerationAtReadStart(), now.capturedGeneration);
        EXPECT_EQ(snapshot.hostDeliveryGenerationAtReadStart(), now.hostDeliveryGeneration);
        EXPECT_EQ(snapshot.runtimeResolutionGenerationAtReadStart(), now.runtimeResolutionGeneration);
        EXPECT_FALSE(snapshot.hostSettledMutationFence());
        if (testCase.proofSemanticEnd) {
            const int64_t delta = *testCase.proofSemanticEnd - 3;
            EXPECT_EQ(snapshot.projectedSelectionProof(),
                      GoogleDocsProjectedSelectionProof::make(docs.surfaceID, *testCase.proofSemanticEnd, 5 + delta,
                                                              2 + delta, marker));
        } else {
            EXPECT_FALSE(snapshot.projectedSelectionProof());
        }
    }
}

TEST(GoogleDocsDraftTruthSession, ProjectedSelectionProofs) {
    struct Case {
        const char* name;
        GoogleDocsSelectionProjectionAnchor anchor;
        std::string adopted;
        std::string projected;
        std::optional<GoogleDocsProjectedSelectionProof> expected;
    };
    constexpr int64_t huge = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        {"typing moves all three", anchor(3, 40, 1, marker), "abc", "abcde",
         GoogleDocsProjectedSelectionProof::make("s", 5, 42, 3, marker)},
        {"a delete moves them back", anchor(3, 3, 1), "abc", "ab", GoogleDocsProjectedSelectionProof::make("s", 2, 2, 0)},
        {"a reported location below 0", anchor(3, 3, 0), "abc", "ab", std::nullopt},
        {"a reported location that overflows", anchor(0, huge, huge), "", "a", std::nullopt},
        {"a raw end that overflows", anchor(0, huge, 0), "", "a", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GoogleDocsDraftTruthSession journal(GoogleDocsBrowserKind::chrome);
        EXPECT_FALSE(journal.makeProjectedSelectionProof(testCase.projected));  // no surface, no anchor
        ScriptedDocsJournal docs;
        docs.surfaceID = "s";
        docs.start(testCase.adopted, testCase.anchor);
        EXPECT_EQ(docs.journal.makeProjectedSelectionProof(testCase.projected), testCase.expected);
    }
    // Without an anchor there is no proof.
    ScriptedDocsJournal docs;
    docs.start("abc");
    EXPECT_FALSE(docs.journal.makeProjectedSelectionProof("abcd"));
}

TEST(GoogleDocsDraftTruthSession, ScopesAreEqualAndHashAlikeOnlyOverAllFields) {
    ScriptedDocsJournal docs;
    std::unordered_set<GoogleDocsDraftTruthScope> scopes{docs.scope};
    auto other = docs.scope;
    EXPECT_TRUE(scopes.contains(other));
    other.browserKind = GoogleDocsBrowserKind::safari;
    EXPECT_NE(other, docs.scope);
    EXPECT_FALSE(scopes.contains(other));
    EXPECT_EQ(Mutation::insert("e\u0301"), Mutation::insert("e\u0301"));
    EXPECT_NE(Mutation::insert("\u00E9"), Mutation::insert("e\u0301"));  // bytes, not canonical equivalence
}

}  // namespace
}  // namespace corvaline::testing
