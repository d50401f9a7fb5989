#include "Tests/Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using desktop::Pasteboard;
using eventservices::SimulatedInputSystem;
using Outcome = GoogleDocsSafariPostPasteProofOutcome;

class GoogleDocsSafariPasteAcceptanceTest : public SafariDocsOutputTest {};

TEST_F(GoogleDocsSafariPasteAcceptanceTest, PastesProvesConsumptionAndGivesTheClipboardBack) {
    auto task = accept(" for the board");
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    const auto result = task.result();
    EXPECT_TRUE(result.attempted() && result.posted() && result.succeeded());
    EXPECT_EQ(result.reason(), "postedPasteCommand");
    EXPECT_EQ(didInjectCount, 1);
    // Posted, not yet proven: the transaction stays open under its proof task.
    EXPECT_EQ(output->activePasteTransactionID(), 1u);
    ASSERT_EQ(output->postPasteProofTasks().size(), 1u);
    EXPECT_EQ(output->postPasteProofTasks().at(1).surfaceID, surfaceID);
    EXPECT_EQ(journal.journal.snapshot().pendingInjectedTextCount(), 1);
    EXPECT_EQ(Pasteboard::general()->string(), " for the board");

    runProofs();
    EXPECT_EQ(fieldDraft(), "Quarterly notes for the board");
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(consumptionProofs, 1);
    EXPECT_EQ(journal.journal.snapshot().hostConsumedInjectedTextCount(), 1);
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(gate->leasesBegun, 1);
    EXPECT_EQ(gate->leasesFinished, 1);
    EXPECT_EQ(fontSizeProofs, (std::vector<FontSizeProof>{{" for the board", 14 * advance}}));
    EXPECT_EQ(output->activePasteTransactionID(), std::nullopt);
    EXPECT_TRUE(output->postPasteProofTasks().empty());
    EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
    EXPECT_TRUE(rollbacks.empty());
    EXPECT_TRUE(unprovenReports.empty());
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, ASecondAcceptanceWaitsForTheFirstPastesProof) {
    auto first = accept(" one");
    executor.runUntilIdle();
    ASSERT_TRUE(first.isFinished());
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    // The user sees the first paste and accepts again before it is proven.
    auto second = accept(" two", proof(2));
    executor.runUntilIdle();
    EXPECT_FALSE(second.isFinished());
    EXPECT_EQ(gate->leasesBegun, 1);

    runProofs();
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result().reason(), "postedPasteCommand");
    runProofs();
    EXPECT_EQ(fieldDraft(), "Quarterly notes one two");
    EXPECT_EQ(consumptionProofs, 2);
    EXPECT_EQ(gate->leasesFinished, 2);
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, AnUnprovenPasteNeedsALiveReadOfExactlyItsDraft) {
    setMover([](SuggestionRect rect, const std::string&) { return rect; });
    auto task = accept(" one");
    runProofs();
    EXPECT_EQ(looks, 12);
    const auto barrier = GoogleDocsSafariUnprovenPasteBarrier{.surfaceID = std::string(surfaceID),
                                                              .postedRevisionId = 1,
                                                              .expectedDraftAfterPaste = "Quarterly notes one",
                                                              .reason = "caretDidNotMove"};
    EXPECT_EQ(output->unprovenPasteBarrier(), barrier);
    EXPECT_EQ(unprovenReports, std::vector<std::string>{"caretDidNotMove"});
    EXPECT_EQ(consumptionProofs, 0);
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(gate->leasesFinished, 1);
    // The proof task never rolls back: the segment stays pending for the next read to settle.
    EXPECT_TRUE(rollbacks.empty());
    setMover(followPaste);

    // A proof made before the paste still reads the old draft: refused after one renewal.
    auto stale = SuggestionSurfaceState(proof(1));
    stale.draft = "Quarterly notes";
    auto refused = accept(" two", stale);
    executor.runUntilIdle();
    executor.advance(pollInterval);
    executor.runUntilIdle();
    ASSERT_TRUE(refused.isFinished());
    EXPECT_EQ(refused.result().reason(), "surfaceProofRejectedBeforeInjection");
    EXPECT_EQ(output->unprovenPasteBarrier(), barrier);

    // A live read showing exactly the expected draft lifts the barrier.
    auto lifted = accept(" two", proof(1));
    executor.runUntilIdle();
    ASSERT_TRUE(lifted.isFinished());
    EXPECT_EQ(lifted.result().reason(), "postedPasteCommand");
    EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
    runProofs();
    EXPECT_EQ(consumptionProofs, 1);
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, CancellingPendingProofsRestoresTheClipboardWithoutABarrier) {
    setMover([](SuggestionRect rect, const std::string&) { return rect; });
    auto task = accept(" one");
    executor.runUntilIdle();
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    executor.advance(pollInterval);
    executor.runUntilIdle();
    EXPECT_EQ(looks, 1);

    output->cancelPendingInjectionProofs("surfaceChanged");
    EXPECT_TRUE(output->postPasteProofTasks().empty());
    executor.runUntilIdle();
    EXPECT_EQ(Pasteboard::general()->string(), " one") << "kept for as long as a whole proof would watch";
    executor.advance(pollInterval * 11);
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(gate->leasesFinished, 1);
    EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
    EXPECT_TRUE(unprovenReports.empty());
    EXPECT_EQ(consumptionProofs, 0);
    EXPECT_EQ(output->activePasteTransactionID(), std::nullopt);
}

// Safari reads the pasteboard only when the paste reaches it, which may be after its proof has
// ended early: the pasted text stays there for as long as a whole proof would have watched.
struct EarlyEnd {
    const char* name;
    bool releasesExecutor;  // else the proofs are cancelled
    std::string reason;
};

void PrintTo(const EarlyEnd& c, std::ostream* out) { *out << c.name; }

class GoogleDocsSafariEarlyProofEndTest : public SafariDocsOutputTest, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(GoogleDocsSafariEarlyProofEndTest, LeavesThePasteOnThePasteboardUntilSafariCanHaveReadIt) {
    const auto& c = GetParam();
    std::optional<Task<GoogleDocsSafariPostPasteProofOutcome>> proofTask;
    if (c.releasesExecutor) {
        // Queued by the acceptance just before it starts the proof task, so it runs first.
        releaseOnInject = [this, &proofTask] {
            mainExecutor().post([this, &proofTask] {
                proofTask = output->postPasteProofTasks().begin()->second.task;
                output.reset();
                injector.reset();
            });
        };
    }
    auto task = accept(" one");
    executor.runUntilIdle();
    ASSERT_EQ(task.result().reason(), "postedPasteCommand");
    if (!c.releasesExecutor) {
        proofTask = output->postPasteProofTasks().begin()->second.task;
        output->cancelPendingInjectionProofs("surfaceChanged");
        executor.runUntilIdle();
    }
    EXPECT_EQ(Pasteboard::general()->string(), " one");

    // The paste reaches Safari late, but still finds the suggestion on the pasteboard.
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(fieldDraft(), "Quarterly notes one");
    executor.advance(pollInterval * 12 - std::chrono::nanoseconds(1));
    EXPECT_EQ(Pasteboard::general()->string(), " one");
    EXPECT_EQ(gate->leasesFinished, 0);
    EXPECT_FALSE(proofTask->isFinished());

    executor.advance(std::chrono::nanoseconds(1));
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(gate->leasesFinished, 1);
    ASSERT_TRUE(proofTask->isFinished());
    EXPECT_EQ(proofTask->result(), Outcome::hostConsumptionUnproven(c.reason));
    if (output) {
        EXPECT_EQ(output->activePasteTransactionID(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, GoogleDocsSafariEarlyProofEndTest,
                         ::testing::Values(EarlyEnd{"ProofsCancelledRightAfterThePaste", false, "cancelled"},
                                           EarlyEnd{"ExecutorReleasedBeforeItsProofRuns", true,
                                                    "outputExecutorDeallocated"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GoogleDocsSafariPasteAcceptanceTest, TheUsersCopyDuringTheProofStays) {
    auto task = accept(" one");
    executor.runUntilIdle();
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    Pasteboard::general()->clearContents();
    Pasteboard::general()->setString("copied meanwhile");
    runProofs();
    EXPECT_EQ(consumptionProofs, 1);
    EXPECT_EQ(Pasteboard::general()->items(), std::vector{desktop::PasteboardItem::text("copied meanwhile")});
    EXPECT_EQ(gate->leasesFinished, 1);
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, ReleasingTheExecutorAndInjectorStillGivesTheClipboardBack) {
    struct Case {
        const char* name;
        bool proofStarted;  // released after the proof task first ran, or before
        std::string reason;
    };
    const Case cases[] = {
        {"while the proof runs", true, "caretDidNotMove"},
        {"before the proof first runs", false, "outputExecutorDeallocated"},
    };
    setMover([](SuggestionRect rect, const std::string&) { return rect; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pasteboard::general()->clearContents();
        Pasteboard::general()->writeObjects(userClipboard);
        injector = std::make_shared<GoogleDocsSafariClipboardPasteInjector>();
        output = makeExecutor();
        std::optional<Task<GoogleDocsSafariPostPasteProofOutcome>> proofTask;
        const auto release = [this] {
            output.reset();
            injector.reset();
        };
        if (!c.proofStarted) {
            // Queued by the acceptance just before it starts the proof task, so it runs first.
            releaseOnInject = [&] {
                mainExecutor().post([&] {
                    proofTask = output->postPasteProofTasks().begin()->second.task;
                    release();
                });
            };
        }
        {
            auto task = accept(" one");
            executor.runUntilIdle();
            ASSERT_EQ(task.result().reason(), "postedPasteCommand");
        }
        if (c.proofStarted) {
            proofTask = output->postPasteProofTasks().begin()->second.task;
            release();
        }
        releaseOnInject = nullptr;
        ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
        for (int interval = 0; interval < 20 && !proofTask->isFinished(); ++interval) {
            executor.advance(pollInterval);
            executor.runUntilIdle();
        }
        ASSERT_TRUE(proofTask->isFinished());
        EXPECT_EQ(proofTask->result(), Outcome::hostConsumptionUnproven(c.reason));
        EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    }
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, AFenceThatMovesBeforeThePastePostsNothingAndRollsBack) {
    output->setAfterFenceSnapshotsForTesting([this] {
        const auto generation = captureKeystroke(safari);
        CaptureFence::recordHostDelivery(generation, safari);
        CaptureFence::recordRuntimeResolution(generation, safari);
    });
    auto task = accept(" one");
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    const auto result = task.result();
    EXPECT_FALSE(result.attempted());
    EXPECT_EQ(result.reason(), "acceptanceInvalidatedBeforePaste");
    EXPECT_EQ(rollbacks, std::vector<std::string>{"acceptanceInvalidatedBeforePaste"});
    EXPECT_EQ(journal.journal.snapshot().pendingInjectedTextCount(), 0);
    EXPECT_TRUE(SimulatedInputSystem::shared().postings().empty());
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(gate->leasesFinished, 1);
    EXPECT_EQ(output->activePasteTransactionID(), std::nullopt);
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, AnAcceptanceOvertakenDuringItsRenewalFindsTheOtherPasteOpen) {
    // The first acceptance's first read finds nothing, and its renewal a read that lagged
    // behind the second acceptance's paste.
    scriptedLiveReads = {{.found = false}, {}, {.draft = "Quarterly notes"}};
    // The second paste stays unproven meanwhile, its transaction open.
    setMover([](SuggestionRect rect, const std::string&) { return rect; });
    auto first = accept(" one");
    executor.runUntilIdle();
    EXPECT_FALSE(first.isFinished());
    auto second = accept(" two");
    executor.runUntilIdle();
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result().reason(), "postedPasteCommand");
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());

    executor.advance(pollInterval);
    executor.runUntilIdle();
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(first.result().reason(), "pasteTransactionAlreadyActive");
    EXPECT_EQ(liveReads, 3);
    EXPECT_EQ(gate->leasesBegun, 1);
    runProofs();
    EXPECT_EQ(fieldDraft(), "Quarterly notes two");
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, TheTransactionCounterWrapsPastItsLargestValueToOne) {
    output->setNextPostPasteProofTaskIDForTesting(std::numeric_limits<uint64_t>::max());
    auto task = accept(" one");
    executor.runUntilIdle();
    ASSERT_EQ(task.result().reason(), "postedPasteCommand");
    EXPECT_EQ(output->activePasteTransactionID(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(output->nextPostPasteProofTaskID(), 1u);
    runProofs();
    EXPECT_EQ(consumptionProofs, 1);
}

TEST_F(GoogleDocsSafariPasteAcceptanceTest, ATransactionWithoutATaskToAskIsSettledByPolling) {
    // The previous paste's proof was cancelled (its entry removed) but has not ended yet when the
    // next acceptance starts (it still leaves Safari time to read its paste): it polls until the
    // transaction clears, then goes on behind a barrier
    // that its own live read lifts at once. The largest poll count must not wrap the budget.
    struct Case {
        const char* name;
        int64_t maxPollCount;
        int64_t settlePollCount;
    };
    const Case cases[] = {
        {"shipped", 12, 3},
        {"largest poll count", std::numeric_limits<int64_t>::max(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output = makeExecutor(GoogleDocsSafariPostPasteProofConfiguration(16'000'000, c.maxPollCount, c.settlePollCount,
                                                                          4, 0.25, 0.5));
        auto first = accept(" one");
        executor.runUntilIdle();
        ASSERT_EQ(first.result().reason(), "postedPasteCommand");
        ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());

        auto next = accept(" two", proof(1));
        output->cancelPendingInjectionProofs("test");
        executor.runUntilIdle();
        EXPECT_FALSE(next.isFinished());
        // The cancelled proof keeps its transaction until Safari can have read its paste.
        EXPECT_TRUE(output->activePasteTransactionID());
        for (int interval = 0; interval < 80 && !next.isFinished(); ++interval) {
            executor.advance(pollInterval);
            executor.runUntilIdle();
        }
        ASSERT_TRUE(next.isFinished());
        EXPECT_EQ(next.result().reason(), "postedPasteCommand");
        EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
        runProofs();
        EXPECT_TRUE(unprovenReports.empty());
        EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
        EXPECT_EQ(gate->leasesFinished, gate->leasesBegun);
        setMover(followPaste);
    }
    EXPECT_EQ(fieldDraft(), "Quarterly notes one two one two");
}

}  // namespace
}  // namespace corvaline::testing
