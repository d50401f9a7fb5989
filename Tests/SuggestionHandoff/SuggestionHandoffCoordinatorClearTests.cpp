#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/CoordinatorHarness.h"

namespace corvaline::coordinator_testing {
namespace CORVALINE_FILE_LOCAL {

using Outcome = SuggestionDisplayApplyOutcome;

Task<Outcome> startApplyClear(const std::shared_ptr<SuggestionHandoffCoordinator>& coordinator,
                              SuggestionSurfaceState proof) {
    return Task<Outcome>::start([coordinator, proof]() -> Async<Outcome> {
        co_return co_await coordinator->apply(
            SuggestionDisplayCommand::clear(), proof, [] { return true; },
            [](const SuggestionInteraction&) { return true; });
    });
}

TEST_F(CoordinatorTest, ClearOfTheVisibleSurfaceRemovesItsPlan) {
    showNow(plan(1));
    auto task = startClear(std::string(kSurface));
    run();
    EXPECT_EQ(task.result(), SuggestionClearOutcome::cleared);
    ASSERT_EQ(executor->clears.size(), 1u);
    EXPECT_EQ(executor->clears[0]->plan, plan(1));
    EXPECT_EQ(executor->log, (std::vector<std::string>{"show 1", "clear"}));
    EXPECT_FALSE(coordinator->currentDisplayPlan().has_value());
    EXPECT_FALSE(coordinator->currentSurfaceProof().has_value());
}

TEST_F(CoordinatorTest, ClearOfAnotherSurfaceLeavesTheVisibleOne) {
    showNow(plan(1));
    auto task = startClear(std::string(kOtherSurface));
    run();
    EXPECT_EQ(task.result(), SuggestionClearOutcome::cleared);
    EXPECT_TRUE(executor->clears.empty());
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan(1));
}

TEST_F(CoordinatorTest, ClearsWithNothingVisibleAskTheExecutorBySurface) {
    auto anySurface = startClear(std::nullopt);
    auto applied = startApplyClear(coordinator, surface(kOtherSurface));
    run();
    EXPECT_EQ(anySurface.result(), SuggestionClearOutcome::cleared);
    EXPECT_EQ(applied.result(), Outcome::unchanged());
    ASSERT_EQ(executor->clears.size(), 2u);
    EXPECT_FALSE(executor->clears[0]->plan.has_value());
    EXPECT_FALSE(executor->clears[0]->surfaceID.has_value());
    EXPECT_FALSE(executor->clears[1]->plan.has_value());
    EXPECT_EQ(executor->clears[1]->surfaceID, kOtherSurface);
}

TEST_F(CoordinatorTest, ApplyClearTargetsTheVisiblePlanRatherThanTheProof) {
    showNow(plan(1));
    auto applied = startApplyClear(coordinator, surface(kOtherSurface));
    run();
    EXPECT_EQ(applied.result(), Outcome::unchanged());
    ASSERT_EQ(executor->clears.size(), 1u);
    EXPECT_EQ(executor->clears[0]->plan, plan(1));
    EXPECT_FALSE(coordinator->currentDisplayPlan().has_value());
}

TEST_F(CoordinatorTest, HeldInputDefersAClearAtAdmission) {
    showNow(plan(1));
    gate->defer = true;
    auto task = startClear(std::string(kSurface));
    auto applied = startApplyClear(coordinator, surface());
    run();
    EXPECT_EQ(task.result(), SuggestionClearOutcome::deferredForPhysicalInput);
    EXPECT_EQ(applied.result(), Outcome::unchanged());
    EXPECT_TRUE(executor->clears.empty());
    EXPECT_EQ(coordinator->currentDisplayPlan(), plan(1));
}

TEST_F(CoordinatorTest, GateRefusingTheClearKeepsThePlan) {
    showNow(plan(1));
    executor->suspendClears = true;
    struct Case {
        const char* name;
        bool deferWhenRefused;
        SuggestionClearOutcome expected;
    };
    for (const auto& testCase : {Case{"stale claim", false, SuggestionClearOutcome::notCommitted},
                                 Case{"stale claim while input is held", true,
                                      SuggestionClearOutcome::deferredForPhysicalInput}}) {
        SCOPED_TRACE(testCase.name);
        gate->defer = false;
        auto task = startClear(std::string(kSurface));
        run();
        ASSERT_FALSE(executor->clears.empty());
        ++gate->generation;
        gate->defer = testCase.deferWhenRefused;
        executor->release(*executor->clears.back());
        run();
        EXPECT_EQ(task.result(), testCase.expected);
        EXPECT_EQ(executor->clears.back()->result, false);
        EXPECT_EQ(coordinator->currentDisplayPlan(), plan(1));
    }
    EXPECT_EQ(executor->log, std::vector<std::string>{"show 1"});
}

TEST_F(CoordinatorTest, ClearWaitsForTheReservationAndOutlivesItsCancelledCaller) {
    showNow(plan(1));
    auto reserve = startReserve(plan(1).nextAcceptanceToken());
    run();
    ASSERT_TRUE(reserve.result().has_value());

    auto clear = startClear(std::string(kSurface));
    run();
    EXPECT_FALSE(clear.isFinished());
    EXPECT_TRUE(executor->clears.empty());
    clear.cancel();
    run();
    EXPECT_FALSE(clear.isFinished());

    coordinator->cancelAcceptanceReservation(*reserve.result());
    run();
    ASSERT_TRUE(clear.isFinished());
    EXPECT_EQ(clear.result(), SuggestionClearOutcome::cleared);
    EXPECT_FALSE(coordinator->currentDisplayPlan().has_value());
}

TEST_F(CoordinatorTest, ClearCommitKeptAfterTheCoordinatorIsReleasedDoesNothing) {
    showNow(plan(1));
    std::shared_ptr<SuggestionClearCommit> kept;
    executor->suspendClears = true;
    auto task = startClear(std::string(kSurface));
    run();
    executor->release(*executor->clears[0], [&kept](ScriptedExecutor&, ScriptedExecutor::ClearCall& call) {
        kept = call.commit;
        return false;
    });
    run();
    EXPECT_EQ(task.result(), SuggestionClearOutcome::notCommitted);

    std::weak_ptr<SuggestionHandoffCoordinator> weak = coordinator;
    coordinator.reset();
    ASSERT_TRUE(weak.expired());
    bool physicallyCleared = false;
    EXPECT_FALSE(kept->perform([&] { physicallyCleared = true; }));
    EXPECT_FALSE(physicallyCleared);
}

}  // namespace
}  // namespace corvaline::coordinator_testing
