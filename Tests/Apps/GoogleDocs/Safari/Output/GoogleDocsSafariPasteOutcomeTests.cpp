#include "Tests/Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using desktop::Pasteboard;
using eventservices::SimulatedInputSystem;
using Physical = HostPhysicalInputCaptureFence;

struct OutcomeCase {
    const char* name;
    std::function<void(SafariDocsOutputTest&, SafariDocsOutputTest::Acceptance&)> arrange;
    std::string reason;
    bool attempted = false;
    bool posted = false;
    // The journal entry was made and then rolled back with the reason.
    bool rolledBack = false;
    int leases = 0;  // begun, and finished by the end of the call unless posted
    int liveReads = 1;
    std::function<void(SafariDocsOutputTest&)> cleanUp{};
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

SuggestionSurfaceState withoutPlacement(SuggestionSurfaceState surface) {
    surface.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    return surface;
}

SuggestionSurfaceState withoutInjection(SuggestionSurfaceState surface) {
    surface.canInject = false;
    return surface;
}

SuggestionSurfaceState ofSurface(SuggestionSurfaceState surface, std::string surfaceID) {
    surface.surfaceID = std::move(surfaceID);
    return surface;
}

// Columns after the arrangement: reason, attempted, posted, rolled back, leases, live reads.
const OutcomeCase outcomeCases[] = {
    {"injection for another surface", [](auto&, auto& a) { a.injectionSurfaceID = "googleDocs.safari:other"; },
     "injectionSurfaceMismatch", false, false, false, 0, 0},
    {"rendered for another surface",
     [](auto& t, auto& a) { a.rendered = ofSurface(t.proof(), "googleDocs.safari:other"); }, "renderedSurfaceMismatch",
     false, false, false, 0, 0},
    {"current proof cannot inject", [](auto& t, auto& a) { a.current = withoutInjection(t.proof()); },
     "surfaceCannotInject", false, false, false, 0, 0},
    {"rendered proof cannot inject", [](auto& t, auto& a) { a.rendered = withoutInjection(t.proof()); },
     "surfaceCannotInject", false, false, false, 0, 0},
    {"current proof without placement", [](auto& t, auto& a) { a.current = withoutPlacement(t.proof()); },
     "placementMissing", false, false, false, 0, 0},
    {"rendered proof without placement", [](auto& t, auto& a) { a.rendered = withoutPlacement(t.proof()); },
     "placementMissing", false, false, false, 0, 0},
    {"no live read twice", [](auto& t, auto&) { t.scriptedLiveReads = {{.found = false}, {.found = false}}; },
     "surfaceProofRejectedBeforeInjection", false, false, false, 0, 2},
    {"rejected twice", [](auto& t, auto&) { t.scriptedLiveReads = {{.draft = "Quarterly"}, {.draft = "Quarterly"}}; },
     "surfaceProofRejectedBeforeInjection", false, false, false, 0, 2},
    {"rejected, then accepted after one renewal", [](auto& t, auto&) { t.scriptedLiveReads = {{.draft = "Quarterly"}}; },
     "postedPasteCommand", true, true, false, 1, 2},
    {"stopped before the renewal",
     [](auto& t, auto& a) {
         t.scriptedLiveReads = {{.found = false}};
         a.shouldContinue = [] { return false; };
     },
     "cancelledBeforeProofRenewal", false, false, false, 0, 1},
    {"stopped during the renewal",
     [](auto& t, auto& a) {
         t.scriptedLiveReads = {{.found = false}};
         a.shouldContinue = [asked = std::make_shared<int>(0)] { return ++*asked == 1; };
     },
     "cancelledDuringProofRenewal", false, false, false, 0, 1},
    // Only a retained projection is accepted without looking at the live placement.
    {"live read without placement",
     [](auto& t, auto& a) {
         auto projected = t.proof();
         projected.proofKind = SuggestionSurfaceProofKind::projected;
         projected.projectionBaseDraft = "Quarterly";
         a.current = projected;
         t.livePlacementReady = false;
     },
     "livePlacementMissing", false, false, false, 0, 1},
    {"route moved on", [](auto& t, auto&) { t.routes = false; }, "routeRejectedBeforeInjection", false, false, false, 0,
     1},
    {"stopped before injecting", [](auto&, auto& a) { a.shouldContinue = [] { return false; }; },
     "cancelledBeforeInjection", false, false, false, 0, 1},
    {"no lease", [](auto& t, auto&) { t.gate->grantsLease = false; }, "acceptanceInvalidatedBeforePasteboardLease",
     false, false, false, 0, 1},
    {"journal declines", [](auto& t, auto&) { t.journalDeclines = true; }, "draftTruthTransactionUnavailable", false,
     false, false, 1, 1},
    {"keystroke not yet decided", [](auto& t, auto&) { Physical::State::recordCapture(t.safari); },
     "physicalInputFenceUnsettledBeforePaste", false, false, true, 1, 1,
     [](auto& t) { Physical::State::recordDispositionResolved(t.safari); }},
    {"text mutation not yet delivered", [](auto& t, auto&) { captureKeystroke(t.safari); },
     "textMutationFenceUnsettledBeforePaste", false, false, true, 1, 1},
    {"pasteboard refuses the string", [](auto&, auto&) { desktop::SimulatedDesktop::shared().setPasteboardRefusesStrings(true); },
     "pasteboardSetStringFailed", true, false, true, 1, 1},
    {"gate refuses the post", [](auto& t, auto&) { t.gate->refusesPost = true; }, "acceptanceInvalidatedBeforePaste",
     false, false, true, 1, 1},
    // The paste's own continuation asks the acceptance too, not only the gate and the lease.
    {"acceptance withdrawn at the paste",
     [](auto&, auto& a) { a.shouldContinue = [asked = std::make_shared<int>(0)] { return ++*asked == 1; }; },
     "cancelledBeforePaste", true, false, true, 1, 1},
    {"lease no longer current at the paste", [](auto& t, auto&) { t.gate->leaseCurrent = false; },
     "cancelledBeforePaste", true, false, true, 1, 1},
    // Without a known process no fence is consulted.
    {"unknown process",
     [](auto& t, auto&) {
         t.processIdentifier = std::nullopt;
         Physical::State::recordCapture(t.safari);
     },
     "postedPasteCommand", true, true, false, 1, 1, [](auto& t) { Physical::State::recordDispositionResolved(t.safari); }},
};

class GoogleDocsSafariPasteOutcomeTest : public SafariDocsOutputTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(GoogleDocsSafariPasteOutcomeTest, SaysWhyAndUndoesWhatItDid) {
    const auto& c = GetParam();
    Acceptance acceptance{.text = " next"};
    c.arrange(*this, acceptance);
    auto task = accept(acceptance);
    executor.runUntilIdle();
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    executor.advance(pollInterval);
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    const auto result = task.result();
    if (c.cleanUp) c.cleanUp(*this);

    EXPECT_EQ(result.reason(), c.reason);
    EXPECT_EQ(result.attempted(), c.attempted);
    EXPECT_EQ(result.posted(), c.posted);
    EXPECT_EQ(result.succeeded(), c.posted);
    EXPECT_EQ(liveReads, c.liveReads);
    EXPECT_EQ(gate->leasesBegun, c.leases);
    EXPECT_EQ(didInjectCount, c.posted ? 1 : 0);
    EXPECT_EQ(rollbacks, c.rolledBack ? std::vector{c.reason} : std::vector<std::string>{});
    if (c.posted) {
        runProofs();
        EXPECT_EQ(fieldDraft(), "Quarterly notes next");
        EXPECT_EQ(consumptionProofs, 1);
    } else {
        ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
        EXPECT_EQ(gate->leasesFinished, c.leases);
        EXPECT_EQ(output->activePasteTransactionID(), std::nullopt);
        EXPECT_TRUE(output->postPasteProofTasks().empty());
        EXPECT_EQ(journal.journal.snapshot().pendingInjectedTextCount(), 0);
        EXPECT_EQ(fieldDraft(), "Quarterly notes");
        EXPECT_TRUE(SimulatedInputSystem::shared().postings().empty());
    }
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    // A transaction was opened exactly when a lease was granted and the journal asked.
    EXPECT_EQ(output->nextPostPasteProofTaskID(), c.leases > 0 ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, GoogleDocsSafariPasteOutcomeTest, ::testing::ValuesIn(outcomeCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

}  // namespace
}  // namespace corvaline::testing
