#include "Tests/Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputTestSupport.h"

#include <gtest/gtest.h>

#include "Platform/Accessibility/SimulatedTextField.h"

#include <cctype>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using desktop::Pasteboard;
using Outcome = GoogleDocsSafariPostPasteProofOutcome;
using Mover = std::function<SuggestionRect(SuggestionRect, const std::string&)>;

Mover by(double dx, double dy = 0) {
    return [dx, dy](SuggestionRect rect, const std::string&) {
        rect.x += dx;
        rect.y += dy;
        return rect;
    };
}

struct ProofCase {
    const char* name;
    Mover mover;
    double lineHeight;
    std::function<void(SafariDocsOutputTest&)> arrange;
    std::optional<std::string> unprovenReason;  // proven when absent
    int looks;
    bool fontSizeProof;
};

void PrintTo(const ProofCase& c, std::ostream* out) { *out << c.name; }

const auto nothing = [](SafariDocsOutputTest&) {};

const ProofCase proofCases[] = {
    {"the pasted text's width", SafariDocsOutputTest::followPaste, 20, nothing, std::nullopt, 1, true},
    {"0.4 point to the right", by(0.4), 20, nothing, "caretDidNotMove", 12, false},
    {"half a point to the right", by(0.5), 20, nothing, std::nullopt, 1, false},
    // A font-size proof needs max(4, 0.25 × 12) = 4 points.
    {"3 points on a 12-point line", by(3), 12, nothing, std::nullopt, 1, false},
    {"5 points on a 20-point line", by(5), 20, nothing, std::nullopt, 1, true},
    {"a wrap to the next line", by(-200, 20), 20, nothing, std::nullopt, 1, true},
    {"9 points down on a 20-point line", by(0, 9), 20, nothing, "caretDidNotMove", 12, false},
    {"another document", SafariDocsOutputTest::followPaste, 20,
     [](auto& t) { t.placementSurfaceID = "googleDocs.safari:other"; }, "surfaceChanged", 1, false},
    {"no placement at any look", SafariDocsOutputTest::followPaste, 20, [](auto& t) { t.placementAvailable = false; },
     "caretDidNotMove", 12, false},
    {"the user types in Safari meanwhile", by(0), 20,
     [](auto& t) {
         t.onLook = [&t] {
             const auto generation = captureKeystroke(t.safari);
             CaptureFence::recordHostDelivery(generation, t.safari);
             CaptureFence::recordRuntimeResolution(generation, t.safari);
         };
     },
     "transactionFenceAdvanced", 1, false},
    {"Safari is no longer the target", by(0), 20,
     [](auto& t) {
         t.onLook = [&t] { t.processIdentifier = t.safari + 1; };
     },
     "transactionFenceAdvanced", 1, false},
    {"the acceptance is no longer current", by(0), 20, [](auto& t) { t.onLook = [&t] { t.gate->current = false; }; },
     "transactionFenceAdvanced", 1, false},
    {"the lease is gone", by(0), 20, [](auto& t) { t.onLook = [&t] { t.gate->leaseCurrent = false; }; },
     "transactionFenceAdvanced", 1, false},
    {"the lease goes just as the caret moves", SafariDocsOutputTest::followPaste, 20,
     [](auto& t) { t.onLook = [&t] { t.gate->leaseCurrent = false; }; }, "transactionFenceAdvancedAtConsumption", 1,
     false},
};

class GoogleDocsSafariPostPasteProofTest : public SafariDocsOutputTest, public ::testing::WithParamInterface<ProofCase> {};

TEST_P(GoogleDocsSafariPostPasteProofTest, WatchesTheCaretAndAlwaysGivesTheClipboardBack) {
    const auto& c = GetParam();
    setMover(c.mover);
    lineHeight = c.lineHeight;
    startCaret.height = c.lineHeight;
    caret->withLock([&](SuggestionRect& rect) { rect = startCaret; });
    c.arrange(*this);

    auto task = accept(" one");
    executor.runUntilIdle();
    ASSERT_EQ(task.result().reason(), "postedPasteCommand");
    ASSERT_EQ(output->postPasteProofTasks().size(), 1u);
    const auto proofTask = output->postPasteProofTasks().begin()->second.task;
    runProofs();
    ASSERT_TRUE(proofTask.isFinished());

    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(gate->leasesFinished, 1);
    EXPECT_EQ(output->activePasteTransactionID(), std::nullopt);
    EXPECT_EQ(fontSizeProofs.size(), c.fontSizeProof ? 1u : 0u);
    EXPECT_TRUE(rollbacks.empty());
    if (c.unprovenReason) {
        EXPECT_EQ(proofTask.result(), Outcome::hostConsumptionUnproven(*c.unprovenReason));
        EXPECT_EQ(output->unprovenPasteBarrier(),
                  (GoogleDocsSafariUnprovenPasteBarrier{.surfaceID = std::string(surfaceID),
                                                        .postedRevisionId = 1,
                                                        .expectedDraftAfterPaste = "Quarterly notes one",
                                                        .reason = *c.unprovenReason}));
        EXPECT_EQ(unprovenReports, std::vector{*c.unprovenReason});
        EXPECT_EQ(consumptionProofs, 0);
        EXPECT_EQ(journal.journal.snapshot().hostConsumedInjectedTextCount(), 0);
    } else {
        EXPECT_EQ(proofTask.result(), Outcome::hostConsumptionProven());
        EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
        EXPECT_TRUE(unprovenReports.empty());
        EXPECT_EQ(consumptionProofs, 1);
        EXPECT_EQ(journal.journal.snapshot().hostConsumedInjectedTextCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Movements, GoogleDocsSafariPostPasteProofTest, ::testing::ValuesIn(proofCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

class GoogleDocsSafariUnprovenPasteBarrierTest : public SafariDocsOutputTest {};

TEST_F(GoogleDocsSafariUnprovenPasteBarrierTest, MovesWithTheUsersTypingAndIsDroppedForAnotherSurface) {
    const auto projected = [this](std::optional<std::string> base, std::string draft) {
        auto surface = proof(1);
        surface.proofKind = SuggestionSurfaceProofKind::projected;
        surface.projectionBaseDraft = std::move(base);
        surface.draft = std::move(draft);
        return surface;
    };
    const auto live = [this](uint64_t revision, std::string draft) {
        auto surface = proof(revision);
        surface.draft = std::move(draft);
        return surface;
    };
    struct Case {
        const char* name;
        SuggestionSurfaceState current;
        std::optional<std::pair<std::string, std::string>> barrier;  // expected draft and reason; dropped when absent
    };
    const std::string pasted = "Quarterly notes one";
    const std::pair<std::string, std::string> unchanged{pasted, "caretDidNotMove"};
    const Case cases[] = {
        {"a newer live read that moved on", live(2, pasted + " more"),
         std::pair{pasted + " more", std::string("advancedAfterNewerAuthoritativeSurface")}},
        {"a live read of the posted revision", live(1, pasted + " more"), unchanged},
        {"a newer live read of the same draft", live(2, pasted), unchanged},
        {"a projection typed on top of the expected draft", projected(pasted, pasted + "!"),
         std::pair{pasted + "!", std::string("advancedAfterAuthoritativeProjectionBase")}},
        {"a projection without a base", projected(std::nullopt, pasted + "!"), unchanged},
        {"a projection on another base", projected("Quarterly notes", pasted + "!"), unchanged},
        {"another surface", [&] {
             auto other = live(2, "Elsewhere");
             other.surfaceID = "googleDocs.safari:other";
             return other;
         }(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        leaveBarrier(" one");
        // No live read: the barrier stays as this acceptance left it.
        scriptedLiveReads = {{.found = false}, {.found = false}};
        auto task = accept(Acceptance{.text = " two", .current = c.current, .injectionSurfaceID = c.current.surfaceID});
        executor.runUntilIdle();
        executor.advance(pollInterval);
        executor.runUntilIdle();
        ASSERT_EQ(task.result().reason(), "surfaceProofRejectedBeforeInjection");
        if (c.barrier) {
            ASSERT_TRUE(output->unprovenPasteBarrier());
            EXPECT_EQ(output->unprovenPasteBarrier()->expectedDraftAfterPaste, c.barrier->first);
            EXPECT_EQ(output->unprovenPasteBarrier()->reason, c.barrier->second);
            EXPECT_EQ(output->unprovenPasteBarrier()->postedRevisionId, 1u);
        } else {
            EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
        }
        // Back to the document as it was for the next case.
        output->cancelPendingInjectionProofs("next case");
        desktop.accessibility()->modifyElements(safari, [](ax::SimulatedElement& element) {
            auto* field = ax::SimulatedTextField::of(element);
            if (field) field->setText("Quarterly notes\n3F2504E0-4F89-41D3-9A0C-0305E82C3301", ax::Range{15, 0});
        });
    }
}

TEST_F(GoogleDocsSafariUnprovenPasteBarrierTest, SettlingAPreviousPasteCanBeCancelledAndLeavesItsOutcomeAsABarrier) {
    setMover([](SuggestionRect rect, const std::string&) { return rect; });
    auto first = accept(" one");
    executor.runUntilIdle();
    ASSERT_EQ(first.result().reason(), "postedPasteCommand");
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());

    auto stopped = accept(" two", proof(1), [] { return false; });
    executor.runUntilIdle();
    EXPECT_EQ(stopped.result().reason(), "cancelledBeforePasteSettlement");

    auto asked = std::make_shared<int>(0);
    auto stoppedWhileWaiting = accept(" two", proof(1), [asked] { return ++*asked == 1; });
    // Waits on the first paste's proof, and one more that will see its cancelled outcome.
    scriptedLiveReads = {{.found = false}, {.found = false}};
    auto waiting = accept(" two", proof(1));
    executor.runUntilIdle();
    EXPECT_FALSE(stoppedWhileWaiting.isFinished());
    EXPECT_FALSE(waiting.isFinished());

    // Cancelled, the first proof sets no barrier of its own; the waiting acceptance makes one
    // from its outcome and its own proof.
    output->cancelPendingInjectionProofs("surfaceChanged");
    executor.runUntilIdle();
    EXPECT_FALSE(stoppedWhileWaiting.isFinished()) << "the first proof still leaves Safari time to read its paste";
    executor.advance(pollInterval * 12);
    executor.runUntilIdle();
    EXPECT_EQ(stoppedWhileWaiting.result().reason(), "cancelledDuringPasteSettlement");
    executor.advance(pollInterval);
    executor.runUntilIdle();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_EQ(waiting.result().reason(), "surfaceProofRejectedBeforeInjection");
    EXPECT_EQ(output->unprovenPasteBarrier(),
              (GoogleDocsSafariUnprovenPasteBarrier{.surfaceID = std::string(surfaceID),
                                                    .postedRevisionId = 1,
                                                    .expectedDraftAfterPaste = "Quarterly notes one",
                                                    .reason = "cancelled"}));
    EXPECT_TRUE(unprovenReports.empty());
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
}

}  // namespace
}  // namespace corvaline::testing
