#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/CoordinatorHarness.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Outcome = SuggestionDisplayApplyOutcome;
using Reason = SuggestionRenderRejectionReason;

TEST_F(CoordinatorTest, NewCoordinatorShowsNothingAndUnchangedDoesNothing) {
    EXPECT_FALSE(coordinator->currentDisplayPlan().has_value());
    EXPECT_FALSE(coordinator->currentSurfaceProof().has_value());

    auto task = Task<Outcome>::start([this]() -> Async<Outcome> {
        co_return co_await coordinator->apply(
            SuggestionDisplayCommand::unchanged(), surface(), [] { return true; },
            [](const SuggestionInteraction&) { return true; });
    });
    run();
    EXPECT_EQ(task.result(), Outcome::unchanged());
    EXPECT_TRUE(executor->renders.empty());
    EXPECT_TRUE(executor->clears.empty());
}

TEST(SuggestionHandoffCoordinatorPreflight, FirstFailingCheckDecides) {
    auto otherSurfaceAndRevision = surface(kOtherSurface, 9);
    // A composed and a decomposed e-acute: canonically equivalent, never equal as bytes.
    auto composedPlan = *SuggestionDisplayPlan::make(1, kSurface, 7, "Thanks for the upd\xC3\xA9", "ate", {"ate"}, 80,
                                                     testing_fixtures::capture(*SuggestionAcceptanceToken::make(
                                                         1, kSurface, 7, 1, "ate")));
    auto decomposed = surface(kSurface, 7, "Thanks for the upde\xCC\x81");
    auto noPlacementNoTyping = surface();
    noPlacementNoTyping.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    noPlacementNoTyping.canInject = false;
    auto noTyping = surface();
    noTyping.canInject = false;
    auto projected = surface();
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.surroundingContextObservationRevision = 4;

    struct Case {
        const char* name;
        SuggestionDisplayPlan plan;
        SuggestionSurfaceState proof;
        SuggestionRenderPreflight expected;
    };
    const std::vector<Case> cases = {
        {"other surface and revision", plan(1), otherSurfaceAndRevision,
         SuggestionRenderPreflight::rejected(Reason::surfaceIDMismatch())},
        {"other revision", plan(1), surface(kSurface, 8), SuggestionRenderPreflight::rejected(Reason::revisionMismatch())},
        {"draft differs only in normalisation", composedPlan, decomposed,
         SuggestionRenderPreflight::rejected(Reason::expectedDraftMismatch())},
        {"no placement and no typing", plan(1), noPlacementNoTyping,
         SuggestionRenderPreflight::rejected(Reason::missingPlacement())},
        {"no typing", plan(1), noTyping, SuggestionRenderPreflight::rejected(Reason::cannotInject())},
        {"projected proof with a context revision", plan(1), projected, SuggestionRenderPreflight::ready()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SuggestionHandoffCoordinator::renderPreflight(testCase.plan, testCase.proof), testCase.expected);
    }
}

TEST_F(CoordinatorTest, FirstShowCommitsThroughTheGateWithTheNextCapture) {
    auto renderedProof = surface(kSurface, 8);  // a newer read of the same field
    auto task = startShow(plan(1));
    run();
    ASSERT_EQ(executor->renders.size(), 1u);
    EXPECT_FALSE(task.isFinished());
    executor->release(*executor->renders[0], ScriptedExecutor::showWith(renderedProof));
    run();

    EXPECT_EQ(task.result(), Outcome::resolved(rendered(plan(1), renderedProof)));
    EXPECT_EQ(executor->renders[0]->result, SuggestionRenderResult::rendered(renderedProof));
    EXPECT_EQ(executor->log, std::vector<std::string>{"show 1"});
    EXPECT_EQ(gate->committedCaptures,
              (std::vector<std::optional<SuggestionAcceptanceCaptureContract>>{plan(1).nextAcceptanceCapture()}));
    EXPECT_EQ(resolutions, std::vector<SuggestionInteraction>{rendered(plan(1), renderedProof)});
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan(1));
    EXPECT_EQ(coordinator->currentSurfaceProof(), renderedProof);

    // A plan already on screen under the very proof requested is left alone.
    showNow(plan(2));
    auto again = startShow(plan(2));
    run();
    EXPECT_EQ(again.result(), Outcome::unchanged());
    EXPECT_EQ(executor->renders.size(), 2u);
}

TEST_F(CoordinatorTest, ReplacementWaitsForHeldInputButAFirstDisplayDoesNotAsk) {
    showNow(plan(1));
    gate->defer = true;
    auto replacement = startShow(plan(2));
    run();
    EXPECT_EQ(replacement.result(), Outcome::deferredForAcceptance());
    EXPECT_EQ(executor->renders.size(), 1u);
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan(1));
}

struct CommitCase {
    std::string name;
    // Sets up the executor and the caller before the render is released.
    std::function<void(ScriptedExecutor&, bool& renderIsCurrent, bool& acceptResolution)> prepare;
    ScriptedExecutor::RenderAction action;
    SuggestionInteraction expectedInteraction;
    SuggestionRenderResult expectedResult;
    std::vector<std::string> expectedLog;  // after the initial "show 1" of the plan being replaced
    // What onRenderResolved heard, when not exactly the outcome's interaction.
    std::optional<SuggestionInteraction> reportedInstead = std::nullopt;
};

class RenderCommitTest : public CoordinatorTest, public ::testing::WithParamInterface<CommitCase> {};

// Every commit of a replacement render that does not end with the new plan on
// screen leaves the display empty and reports the same interaction to the
// caller, to the executor and as the outcome.
TEST_P(RenderCommitTest, ReplacementEndsWithTheReportedInteraction) {
    const auto& testCase = GetParam();
    showNow(plan(1));
    resolutions.clear();
    bool current = true;
    bool accept = true;
    testCase.prepare(*executor, current, accept);

    auto task = startShow(
        plan(2), surface(), [&current] { return current; }, accept);
    run();
    ASSERT_EQ(executor->renders.size(), 2u);
    executor->release(*executor->renders[1], testCase.action);
    run();

    EXPECT_EQ(task.result(), Outcome::resolved(testCase.expectedInteraction));
    EXPECT_EQ(executor->renders[1]->result, testCase.expectedResult);
    EXPECT_EQ(std::vector<std::string>(executor->log.begin() + 1, executor->log.end()), testCase.expectedLog);
    EXPECT_EQ(resolutions,
              std::vector<SuggestionInteraction>{testCase.reportedInstead.value_or(testCase.expectedInteraction)});
    EXPECT_FALSE(coordinator->currentDisplayPlan().has_value());
    EXPECT_FALSE(coordinator->currentSurfaceProof().has_value());
}

SuggestionSurfaceState movedCaret() {
    auto placement = basePlacement();
    placement.caretRect.y += 40;
    auto proof = surface(kSurface, 8);
    proof.placementReadiness = SuggestionPlacementReadiness::ready(placement);
    return proof;
}

const auto nothingToPrepare = [](ScriptedExecutor&, bool&, bool&) {};

INSTANTIATE_TEST_SUITE_P(
    SuggestionHandoffCoordinator, RenderCommitTest,
    ::testing::Values(
        CommitCase{"renderedProofOlderThanPlan", nothingToPrepare, ScriptedExecutor::showWith(surface(kSurface, 6)), renderRejected(plan(2), Reason::invalidRenderedSurfaceProof()), SuggestionRenderResult::rejected(Reason::invalidRenderedSurfaceProof()), {"rollback"}},
        CommitCase{"overlayRefuses", [](ScriptedExecutor& executor, bool&, bool&) { executor.overlayAccepts = false; }, ScriptedExecutor::showAsRequested(), renderRejected(plan(2), Reason::overlayRejected()), SuggestionRenderResult::rejected(Reason::overlayRejected()), {"show 2", "rollback"}},
        CommitCase{"callerStopsWantingItWhileDrawn",
                   [](ScriptedExecutor& executor, bool& current, bool&) {
                       executor.duringPhysicalShow = [&current] { current = false; };
                   },
                   ScriptedExecutor::showAsRequested(),
                   renderRejected(plan(2), Reason::renderProof(SuggestionRenderProofRejection::surroundingContextChanged)),
                   SuggestionRenderResult::rejected(
                       Reason::renderProof(SuggestionRenderProofRejection::surroundingContextChanged)),
                   {"show 2", "rollback"}},
        CommitCase{"callerRefusesTheShownPlan", [](ScriptedExecutor&, bool&, bool& accept) { accept = false; }, ScriptedExecutor::showAsRequested(), renderRejected(plan(2), Reason::renderProofRejected()), SuggestionRenderResult::rejected(Reason::renderProofRejected()), {"show 2", "rollback"},
                   // Reported once, as shown; the refusal only replaces the outcome.
                   rendered(plan(2), surface())},
        CommitCase{"executorRejects", nothingToPrepare, ScriptedExecutor::rejectWith(Reason::renderProof(SuggestionRenderProofRejection::wrongSurface)), renderRejected(plan(2), Reason::renderProof(SuggestionRenderProofRejection::wrongSurface)), SuggestionRenderResult::rejected(Reason::renderProof(SuggestionRenderProofRejection::wrongSurface)), {"clear"}},
        CommitCase{"placementMoved", nothingToPrepare, ScriptedExecutor::reportPlacementChange(movedCaret()), SuggestionInteraction::displayPlacementChanged(2, kSurface, 7, movedCaret()), SuggestionRenderResult::placementChanged(movedCaret()), {"clear"}},
        CommitCase{"placementProofOfAnotherDraft", nothingToPrepare, ScriptedExecutor::reportPlacementChange(surface(kSurface, 8, "Thanks for the up")), renderRejected(plan(2), Reason::invalidRenderedSurfaceProof()), SuggestionRenderResult::rejected(Reason::invalidRenderedSurfaceProof()), {"clear"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CoordinatorTest, StaleClaimLeavesThePreviousDisplay) {
    showNow(plan(1));
    // The gate refuses a claim either by its answer or because its generation moved since the claim.
    const std::vector<std::function<void()>> refusals = {
        [this] { gate->answers.push_back(FakeGate::Answer::rejectClaim); },
        [this] { ++gate->generation; },
    };
    uint64_t displayID = 2;
    for (const auto& refuse : refusals) {
        auto task = startShow(plan(displayID));
        run();
        refuse();
        executor->release(*executor->renders.back(), ScriptedExecutor::showAsRequested());
        run();
        EXPECT_EQ(task.result(), Outcome::unchanged());
        EXPECT_EQ(executor->renders.back()->result, SuggestionRenderResult::cancelledBeforeCommit());
        EXPECT_EQ(coordinator->currentDisplayPlan(), plan(1));
        ++displayID;
    }
    EXPECT_EQ(executor->log, std::vector<std::string>{"show 1"});
    EXPECT_EQ(executor->screen, 1u);
}

TEST_F(CoordinatorTest, InputReplayRequiresClearingTheReplacedPlan) {
    showNow(plan(1));
    resolutions.clear();
    auto task = startShow(plan(2));
    run();
    gate->answers.push_back(FakeGate::Answer::requireClearBeforeReplay);
    executor->release(*executor->renders[1], ScriptedExecutor::showAsRequested());
    run();

    const auto interaction = renderRejected(plan(2), Reason::inputReplayRequiredClear());
    EXPECT_EQ(task.result(), Outcome::resolved(interaction));
    EXPECT_EQ(executor->renders[1]->result, SuggestionRenderResult::cancelledBeforeCommit());
    ASSERT_EQ(executor->clears.size(), 1u);
    EXPECT_EQ(executor->clears[0]->plan, plan(1));
    EXPECT_EQ(executor->log, (std::vector<std::string>{"show 1", "clear"}));
    EXPECT_EQ(resolutions, std::vector<SuggestionInteraction>{interaction});
    EXPECT_FALSE(coordinator->currentDisplayPlan().has_value());
}

TEST_F(CoordinatorTest, PreflightRejectionClearsThePreviousDisplay) {
    const auto staleDraft = surface(kSurface, 7, "Thanks for the up");
    const auto interaction = renderRejected(plan(1), Reason::expectedDraftMismatch());

    // Nothing visible: cleared by the plan's surface.
    auto first = startShow(plan(1), staleDraft);
    run();
    EXPECT_EQ(first.result(), Outcome::resolved(interaction));
    ASSERT_EQ(executor->clears.size(), 1u);
    EXPECT_FALSE(executor->clears[0]->plan.has_value());
    EXPECT_EQ(executor->clears[0]->surfaceID, kSurface);
    EXPECT_EQ(resolutions, std::vector<SuggestionInteraction>{interaction});
    EXPECT_TRUE(executor->renders.empty());

    // A plan visible and the gate refusing the clear: nothing changes and nothing is reported.
    showNow(plan(2));
    resolutions.clear();
    gate->answers.push_back(FakeGate::Answer::rejectClaim);
    auto refused = startShow(plan(3), staleDraft);
    run();
    EXPECT_EQ(refused.result(), Outcome::unchanged());
    EXPECT_EQ(executor->clears.back()->plan, plan(2));
    EXPECT_TRUE(resolutions.empty());
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan(2));
}

TEST_F(CoordinatorTest, ExecutorThatNeverUsesTheCommitChangesNothing) {
    auto task = startShow(plan(1));
    run();
    executor->release(*executor->renders[0], ScriptedExecutor::returnWithoutCommit());
    run();
    EXPECT_EQ(task.result(), Outcome::unchanged());
    EXPECT_TRUE(resolutions.empty());
    EXPECT_FALSE(coordinator->currentDisplayPlan().has_value());
}

TEST_F(CoordinatorTest, RendersQueuedBehindAReservationLeaveOnlyTheNewest) {
    showNow(plan(1));
    auto reserve = startReserve(plan(1).nextAcceptanceToken());
    run();
    const auto reservation = reserve.result();
    ASSERT_TRUE(reservation.has_value());

    auto older = startShow(plan(2));
    run();
    EXPECT_FALSE(older.isFinished());
    auto newer = startShow(plan(3));
    run();
    // The older render wakes on the newer request and gives up at once.
    ASSERT_TRUE(older.isFinished());
    EXPECT_EQ(older.result(), Outcome::unchanged());
    EXPECT_FALSE(newer.isFinished());
    EXPECT_EQ(executor->renders.size(), 1u);

    coordinator->cancelAcceptanceReservation(*reservation);
    run();
    ASSERT_EQ(executor->renders.size(), 2u);
    EXPECT_EQ(executor->renders[1]->plan, plan(3));
    executor->release(*executor->renders[1], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(newer.result(), Outcome::resolved(rendered(plan(3), surface())));
}

TEST_F(CoordinatorTest, NewerRenderOvertakesOneInsideTheExecutor) {
    auto earlier = startShow(plan(1));
    run();
    auto later = startShow(plan(2));
    run();
    EXPECT_EQ(executor->renders.size(), 1u);  // the later one waits for the queue

    executor->release(*executor->renders[0], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(executor->renders[0]->result, SuggestionRenderResult::cancelledBeforeCommit());
    EXPECT_EQ(earlier.result(), Outcome::unchanged());
    EXPECT_TRUE(executor->log.empty());

    ASSERT_EQ(executor->renders.size(), 2u);
    executor->release(*executor->renders[1], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(later.result(), Outcome::resolved(rendered(plan(2), surface())));
    EXPECT_EQ(executor->log, std::vector<std::string>{"show 2"});
}

TEST_F(CoordinatorTest, ClearSupersedesQueuedAndActingRendersOfItsSurface) {
    auto acting = startShow(plan(1));
    run();
    auto queued = startShow(plan(2));
    run();
    auto clear = startClear(std::string(kSurface));
    run();
    ASSERT_TRUE(queued.isFinished());
    EXPECT_EQ(queued.result(), Outcome::unchanged());

    // The executor shows after the clear superseded it: refused, nothing drawn; the clear goes next.
    executor->release(*executor->renders[0], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(executor->renders[0]->result, SuggestionRenderResult::cancelledBeforeCommit());
    EXPECT_EQ(acting.result(), Outcome::unchanged());
    EXPECT_EQ(clear.result(), SuggestionClearOutcome::cleared);
    ASSERT_EQ(executor->clears.size(), 1u);
    EXPECT_EQ(executor->clears[0]->surfaceID, kSurface);
    EXPECT_EQ(executor->log, std::vector<std::string>{"clear"});
}

TEST_F(CoordinatorTest, ClearLeavesAnActingRenderOfAnotherSurface) {
    auto acting = startShow(plan(3, kOtherSurface), surface(kOtherSurface));
    run();
    auto clear = startClear(std::string(kSurface));
    run();
    executor->release(*executor->renders[0], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(acting.result(), Outcome::resolved(rendered(plan(3, kOtherSurface), surface(kOtherSurface))));
    // Nothing of the cleared surface is on screen, so the executor is not asked.
    EXPECT_EQ(clear.result(), SuggestionClearOutcome::cleared);
    EXPECT_TRUE(executor->clears.empty());
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan(3, kOtherSurface));
}

TEST_F(CoordinatorTest, CancelledWaitingRenderLeavesTheQueue) {
    showNow(plan(1));
    auto reserve = startReserve(plan(1).nextAcceptanceToken());
    run();
    auto waiting = startShow(plan(2));
    run();
    waiting.cancel();
    run();
    ASSERT_TRUE(waiting.isFinished());
    EXPECT_EQ(waiting.result(), Outcome::unchanged());

    coordinator->cancelAcceptanceReservation(*reserve.result());
    auto next = startShow(plan(3));
    run();
    ASSERT_EQ(executor->renders.size(), 2u);
    EXPECT_EQ(executor->renders[1]->plan, plan(3));
    executor->release(*executor->renders[1], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(next.result(), Outcome::resolved(rendered(plan(3), surface())));
}

TEST_F(CoordinatorTest, RenderStillWaitingWhenTheCallerStopsWantingItIsWithdrawn) {
    showNow(plan(1));
    auto reserve = startReserve(plan(1).nextAcceptanceToken());
    run();
    bool current = true;
    auto waiting = startShow(plan(2), surface(), [&current] { return current; });
    run();
    current = false;
    coordinator->cancelAcceptanceReservation(*reserve.result());
    run();
    EXPECT_EQ(waiting.result(), Outcome::unchanged());
    EXPECT_EQ(executor->renders.size(), 1u);
}

TEST_F(CoordinatorTest, OperationInProgressKeepsTheReleasedCoordinatorAlive) {
    auto task = startShow(plan(1));
    run();
    std::weak_ptr<SuggestionHandoffCoordinator> weak = coordinator;
    coordinator.reset();
    EXPECT_FALSE(weak.expired());

    executor->release(*executor->renders[0], ScriptedExecutor::showAsRequested());
    run();
    EXPECT_EQ(task.result(), Outcome::resolved(rendered(plan(1), surface())));
    EXPECT_EQ(executor->screen, 1u);
    // Nothing the executor or the gate keeps (the used commit included) holds it.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(executor->renders[0]->commit->show(
                  surface(), [] { return true; }, [] {}),
              SuggestionRenderResult::cancelledBeforeCommit());
}

TEST_F(CoordinatorTest, UngatedCallbacksCommitEveryChangeAtOnce) {
    coordinator = SuggestionHandoffCoordinator::make(
        executor, SuggestionHandoffCoordinator::ungatedDeferral(), SuggestionHandoffCoordinator::ungatedClaimProvider(),
        SuggestionHandoffCoordinator::ungatedCommitter());
    showNow(plan(1));
    auto clear = startClear(std::nullopt);
    run();
    EXPECT_EQ(clear.result(), SuggestionClearOutcome::cleared);
    EXPECT_EQ(executor->log, (std::vector<std::string>{"show 1", "clear"}));
    EXPECT_TRUE(gate->committedCaptures.empty());
}

}  // namespace
}  // namespace corvaline::coordinator_testing
