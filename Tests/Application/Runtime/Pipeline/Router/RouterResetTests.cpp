// Resets, clears and the per-adapter reset operations: what a reset covers, the order of one
// adapter's operations, waiting for them, extended leases and the browser route kept across a
// click.

#include "Tests/Application/Runtime/Pipeline/Router/RouterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

RuntimeResetContext appSwitch(std::string reason) {
    return RuntimeResetContext{.kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitch()),
                               .diagnosticReason = std::move(reason)};
}

TEST_F(RouterTest, OwningNothingAFullResetCoversEveryAdapterAndAnActiveResetNone) {
    const auto active = router->prepareActiveReset(appSwitch("appSwitch"), {});
    EXPECT_FALSE(active.didOwnAdapter);
    EXPECT_THAT(active.lease.coveredOwnerships, IsEmpty());

    const auto full = router->beginReset(std::nullopt, RuntimeResetContext::legacy("resetAll"));
    std::set<RuntimeResetOwnership> everyAdapter;
    for (const auto* id : {"slack.nativeMac", "teams.nativeMac", "chatgpt.chrome", "googleDocs.chrome", "gmail.chrome"}) {
        everyAdapter.insert(RuntimeResetOwnership{.adapterID = id, .generation = 0});
    }
    EXPECT_EQ(full.coveredOwnerships, everyAdapter);
    executor.runUntilIdle();
    EXPECT_TRUE(full.completion.isFinished());
    EXPECT_TRUE(active.lease.completion.isFinished());
    for (const auto* adapter : {&slack->resets, &teams->resets, &gmail->resets}) {
        ASSERT_EQ(adapter->size(), 1u);
        EXPECT_EQ(adapter->front().context, RuntimeResetContext::legacy("resetAll"));
    }
    EXPECT_THAT(slack->cancellationReasons(), ElementsAre("resetAll"));
}

TEST_F(RouterTest, ASurfaceResetResetsOnlyTheActiveAdapterAndKeepsItActive) {
    type('a', slackBundle, slackProcess);
    const auto owner = *router->activeAdapterOwnership();
    run([this] { return router->reset(std::string("surface-1"), std::string("surfaceGone")); });
    ASSERT_EQ(slack->resets.size(), 1u);
    EXPECT_EQ(slack->resets[0].surfaceID, "surface-1");
    EXPECT_TRUE(teams->resets.empty());
    EXPECT_EQ(router->activeAdapterOwnership(), owner);
    EXPECT_TRUE(gate->isPublisherActive("slack.nativeMac"));
}

TEST_F(RouterTest, OneAdaptersOperationsRunInCreationOrderAndWaitingCoversLaterOnes) {
    type('a', slackBundle, slackProcess);
    slack->holdResets = true;
    const auto first = router->beginReset(std::nullopt, RuntimeResetContext::legacy("first"));
    const auto second = router->beginReset(std::nullopt, RuntimeResetContext::legacy("second"));
    auto waiting = run([this] { return router->waitForPendingResetOperations("slack.nativeMac"); });
    ASSERT_EQ(slack->resets.size(), 1u) << "the second waits for the first";
    // Slack still owns nothing now, so the second reset covered every adapter.
    EXPECT_EQ(teams->resets.size(), 1u);

    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(first.completion.isFinished());
    EXPECT_FALSE(second.completion.isFinished());
    ASSERT_EQ(slack->resets.size(), 2u);
    EXPECT_EQ(slack->resets[1].context.diagnosticReason, "second");

    // Added while the wait was under way.
    const auto third = router->beginReset(std::nullopt, RuntimeResetContext::legacy("third"));
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(second.completion.isFinished());
    EXPECT_FALSE(waiting.isFinished());
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(third.completion.isFinished());
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_FALSE(router->hasPendingResetOperation("slack.nativeMac"));
    EXPECT_THAT(*log, ::testing::Contains("slack.nativeMac reset third"));
}

TEST_F(RouterTest, AnExtendedLeasesAdapterIsNotResetAgainAndTheNewLeaseWaitsForIt) {
    type('a', slackBundle, slackProcess);
    slack->holdResets = true;
    const auto earlier = router->beginActiveReset(appSwitch("appSwitch"));
    executor.runUntilIdle();
    EXPECT_EQ(slack->resets.size(), 1u);
    const std::set<RuntimeResetOwnership> slackOwned{*std::begin(earlier.coveredOwnerships)};
    EXPECT_EQ(earlier.coveredOwnerships, slackOwned);

    // The gateway's next app switch: Teams became active in the meantime.
    type('b', teamsBundle, teamsProcess);
    teams->cancellations.clear();
    const auto later = router->beginActiveReset(appSwitch("appSwitch"), {earlier});
    executor.runUntilIdle();
    EXPECT_EQ(slack->resets.size(), 1u) << "covered by the earlier lease";
    EXPECT_EQ(teams->resets.size(), 1u);
    EXPECT_THAT(teams->cancellationReasons(), ElementsAre("appSwitch"));
    EXPECT_TRUE(later.coveredOwnerships.contains(*slackOwned.begin()));
    EXPECT_FALSE(later.completion.isFinished());
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(later.completion.isFinished());
}

TEST_F(RouterTest, ALeaseCanBeAwaitedByManyAndAfterItEnded) {
    type('a', slackBundle, slackProcess);
    slack->holdResets = true;
    const auto lease = router->beginActiveReset(RuntimeResetContext::legacy("held"));
    auto first = run([lease] { return lease.waitForCompletion(); });
    auto second = run([lease] { return lease.waitForCompletion(); });
    EXPECT_FALSE(first.isFinished());
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(run([lease] { return lease.waitForCompletion(); }).isFinished());
}

TEST_F(RouterTest, TheClearOfAPublisherWaitsForItsPendingResets) {
    type('a', slackBundle, slackProcess);
    slack->holdResets = true;
    router->beginActiveReset(RuntimeResetContext::legacy("reset"));
    std::optional<RuntimePhysicalSuggestionClearSettlement> settlement;
    run([&]() -> Async<void> { settlement = co_await router->clearPhysicalSuggestionDisplay("slack.nativeMac"); });
    EXPECT_FALSE(settlement);
    EXPECT_EQ(slack->clears, 0);
    slack->release();
    executor.runUntilIdle();
    EXPECT_EQ(settlement, RuntimePhysicalSuggestionClearSettlement::cleared);

    std::optional<RuntimePhysicalSuggestionClearSettlement> unknown;
    run([&]() -> Async<void> { unknown = co_await router->clearPhysicalSuggestionDisplay("nobody"); });
    EXPECT_EQ(unknown, RuntimePhysicalSuggestionClearSettlement::notCommitted);
}

TEST_F(RouterTest, AMouseFocusChangeInTheActiveBrowserPageOnlyClearsTheSuggestion) {
    const int32_t chrome = launchChrome();
    point(PointerEventPhase::down, chromeBundle, chrome, 7);
    const auto click = RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(7);
    refresh(refreshRequest(RuntimeSurfaceProofRefreshReason::mouseFocusChanged, chromeBundle, chrome, true, false, click));
    ASSERT_EQ(router->activeAdapterOwnership()->adapterID, "gmail.chrome");
    const auto owner = *router->activeAdapterOwnership();
    gmail->cancellations.clear();

    const auto context = RuntimeResetContext{
        .kind = RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::mouseFocusChanged()),
        .diagnosticReason = "mouseFocusChanged"};
    const auto prepared = router->prepareActiveReset(context, {});
    executor.runUntilIdle();
    EXPECT_TRUE(prepared.didOwnAdapter);
    EXPECT_TRUE(prepared.lease.completion.isFinished());
    EXPECT_THAT(gmail->cancellationReasons(), ElementsAre("mouseFocusChanged:retainUntilBrowserObservation"));
    EXPECT_EQ(gmail->clears, 1);
    EXPECT_TRUE(gmail->resets.empty());
    EXPECT_EQ(router->activeAdapterOwnership(), owner);
    EXPECT_EQ(router->focusBoundaryPreviousAdapterOwnership(), owner);
    EXPECT_TRUE(router->pointerGestureRoute());
    EXPECT_TRUE(router->activeBrowserRoutePublicationIsSuspended());
    EXPECT_FALSE(gate->isPublisherActive("gmail.chrome"));
}

TEST_F(RouterTest, AnAppSwitchWithinAGestureKeepsTheRouteAndPublishesItsAdapter) {
    type('a', teamsBundle, teamsProcess);
    point(PointerEventPhase::down, slackBundle, slackProcess, 9);
    run([this] { return router->resetActive(appSwitch("appSwitch")); });
    ASSERT_EQ(teams->resets.size(), 1u);
    EXPECT_EQ(teams->resets[0].context.kind,
              RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitchWithinPointerGesture(9)));
    EXPECT_TRUE(slack->resets.empty()) << "the active adapter is the one covered";
    ASSERT_TRUE(router->pointerGestureRoute());
    EXPECT_FALSE(router->activeAdapterOwnership());
    EXPECT_TRUE(gate->isPublisherActive("slack.nativeMac"));
}

TEST_F(RouterTest, TheRoutingGenerationNeverBecomesZero) {
    router->setRoutingGenerationForTesting(std::numeric_limits<uint64_t>::max());
    router->beginReset(std::nullopt, RuntimeResetContext::legacy("wrap"));
    EXPECT_EQ(router->routingGeneration(), 1u);
    type('a', slackBundle, slackProcess);
    EXPECT_EQ(router->activeAdapterOwnership()->generation, 2u);
}

TEST_F(RouterTest, OperationsOutliveTheRouterWithoutCallingTheirAdapters) {
    type('a', slackBundle, slackProcess);
    slack->holdResets = true;
    const auto first = router->beginReset(std::nullopt, RuntimeResetContext::legacy("first"));
    const auto second = router->beginReset(std::nullopt, RuntimeResetContext::legacy("second"));
    executor.runUntilIdle();
    router.reset();
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(first.completion.isFinished());
    EXPECT_TRUE(second.completion.isFinished());
    EXPECT_EQ(slack->resets.size(), 1u) << "the second found no router";
}

}  // namespace
}  // namespace corvaline::testing
