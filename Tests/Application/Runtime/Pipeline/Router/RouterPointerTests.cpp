// Pointer gestures: the route settled at pointer-down, the drags and pointer-up that follow it,
// what ends it, and drags the host delivered before any route exists.

#include "Tests/Application/Runtime/Pipeline/Router/RouterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Phase = PointerEventPhase;

TEST_F(RouterTest, APointerDownInSlackWhileTeamsIsActiveRoutesTheGestureWithoutActivating) {
    type('a', teamsBundle, teamsProcess);
    point(Phase::down, slackBundle, slackProcess, 5);
    EXPECT_EQ(teams->cancellations.back(), (RuntimeResetContext{.kind = RuntimeResetKind::adapterSwitch("slack.nativeMac"),
                                                                .diagnosticReason = "pointerRoutedTo:slack.nativeMac"}));
    EXPECT_THAT(*log, ::testing::Contains("slack.nativeMac pointer down g5"));
    ASSERT_TRUE(router->pointerGestureRoute());
    EXPECT_EQ(router->pointerGestureRoute()->ownership.adapterID, "slack.nativeMac");
    EXPECT_EQ(router->retainedPointerInteractionAdapterOwnership(), router->pointerGestureRoute()->ownership);
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "teams.nativeMac");
    EXPECT_TRUE(gate->isPublisherActive("slack.nativeMac"));

    // Teams keeps its keys: activation is refused to anyone but the gesture's owner.
    type('b', teamsBundle, teamsProcess);
    EXPECT_EQ(teams->handled.size(), 1u);
}

TEST_F(RouterTest, DragsFollowTheRouteAndAnotherProcessEndsIt) {
    point(Phase::down, slackBundle, slackProcess, 5);
    point(Phase::dragged, slackBundle, std::nullopt, 5);
    ASSERT_EQ(slack->pointerEvents.size(), 2u);
    EXPECT_EQ(slack->pointerEvents[1].targetProcessIdentifier, slackProcess) << "the route's process filled in";

    point(Phase::dragged, slackBundle, slackProcess, 6);
    EXPECT_EQ(slack->pointerEvents.size(), 2u) << "another gesture reaches nobody";
    EXPECT_TRUE(router->pointerGestureRoute());

    point(Phase::dragged, slackBundle, 999, 5);
    EXPECT_EQ(slack->pointerEvents.size(), 2u);
    EXPECT_FALSE(router->pointerGestureRoute());
    EXPECT_THAT(slack->cancellationReasons(), ElementsAre("pointerRouteProcessConflict"));
}

TEST_F(RouterTest, APointerUpReachesTheOwnerAfterItsResetsAndEndsTheRoute) {
    point(Phase::down, slackBundle, slackProcess, 5);
    slack->holdResets = true;
    router->beginAdapterReset(router->pointerGestureRoute()->ownership, std::nullopt, RuntimeResetContext::legacy("held"));
    auto up = point(Phase::up, slackBundle, slackProcess, 5);
    EXPECT_FALSE(up.isFinished());
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(up.isFinished());
    EXPECT_THAT(*log, ::testing::IsSupersetOf({"slack.nativeMac reset done", "slack.nativeMac pointer up g5"}));
    EXPECT_FALSE(router->pointerGestureRoute());

    // A pointer-up of another gesture still ends a route.
    point(Phase::down, slackBundle, slackProcess, 7);
    point(Phase::up, slackBundle, slackProcess, 8);
    EXPECT_FALSE(router->pointerGestureRoute());
}

TEST_F(RouterTest, APointerDownWithoutAFullTargetRoutesNothing) {
    struct Case {
        std::optional<std::string> bundleId;
        std::optional<int32_t> process;
        uint64_t gesture;
    };
    for (const auto& test : {Case{slackBundle, slackProcess, 0}, Case{slackBundle, 0, 3}, Case{slackBundle, -4, 3},
                             Case{slackBundle, std::nullopt, 3}, Case{std::nullopt, slackProcess, 3}}) {
        type('a', slackBundle, slackProcess);
        slack->cancellations.clear();
        const auto delivered = slack->pointerEvents.size();
        point(Phase::down, test.bundleId, test.process, test.gesture);
        EXPECT_EQ(slack->pointerEvents.size(), delivered);
        EXPECT_THAT(slack->cancellationReasons(), ElementsAre("pointerRouteMissingTarget"));
        EXPECT_FALSE(router->pointerGestureRoute());
    }
}

TEST_F(RouterTest, ScrollingChangesNothing) {
    point(Phase::down, slackBundle, slackProcess, 5);
    const auto generation = router->routingGeneration();
    point(Phase::scroll, slackBundle, slackProcess, 0);
    EXPECT_EQ(router->routingGeneration(), generation);
    EXPECT_TRUE(router->pointerGestureRoute());
    EXPECT_EQ(slack->pointerEvents.size(), 1u);
}

TEST_F(RouterTest, APointerDownWaitsForItsAdaptersResetBeforeRouting) {
    type('a', slackBundle, slackProcess);
    slack->holdResets = true;
    router->beginActiveReset(RuntimeResetContext::legacy("held"));
    const auto generation = router->routingGeneration();
    auto down = point(Phase::down, slackBundle, slackProcess, 5);
    EXPECT_FALSE(down.isFinished());
    EXPECT_EQ(router->protectedTargetProcessIdentifierForIndeterminateFrontmost(), slackProcess)
        << "the pending pointer target";
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(down.isFinished());
    EXPECT_EQ(slack->pointerEvents.size(), 1u);
    EXPECT_EQ(router->pointerGestureRoute()->ownership.generation, generation + 1);
}

TEST_F(RouterTest, AHostDeliveredDragInAnotherAppEndsTheRoute) {
    point(Phase::down, slackBundle, slackProcess, 5);
    router->observeHostDeliveredPointerDrag(pointer(Phase::dragged, slackProcess, 5), std::nullopt);
    EXPECT_EQ(slack->hostDrags.size(), 1u);
    router->observeHostDeliveredPointerDrag(pointer(Phase::dragged, teamsProcess, 5), teamsBundle);
    EXPECT_EQ(slack->hostDrags.size(), 1u);
    EXPECT_FALSE(router->pointerGestureRoute());
    EXPECT_THAT(slack->cancellationReasons(), ElementsAre("pointerRouteDeliveredTargetConflict"));
}

TEST(RouterPreRoutingDrags, OnlyTheSingleAdapterAskingForThemGetsThem) {
    const std::string codexBundle = "com.openai.codex";
    for (const bool bothCapture : {false, true}) {
        TestExecutor executor;
        auto log = std::make_shared<CallLog>();
        auto codex = std::make_shared<RecordingAdapter>("codex.desktop", codexBundle, log);
        auto other = std::make_shared<RecordingAdapter>("other.desktop", codexBundle, log);
        codex->capturesPreRoutingDrags = true;
        other->capturesPreRoutingDrags = bothCapture;
        auto router = std::make_shared<RuntimePipelineRouter>(std::vector<std::shared_ptr<RuntimeAdapter>>{codex, other},
                                                              RuntimeTabCaptureGate::make());
        router->observeHostDeliveredPointerDrag(RouterTest::pointer(Phase::dragged, 31, 2), codexBundle);
        router->observeHostDeliveredPointerDrag(RouterTest::pointer(Phase::dragged, std::nullopt, 2), codexBundle);
        router->observeHostDeliveredPointerDrag(RouterTest::pointer(Phase::up, 31, 2), codexBundle);
        EXPECT_EQ(codex->hostDrags.size(), bothCapture ? 0u : 1u);
        EXPECT_TRUE(other->hostDrags.empty());
    }
}

TEST_F(RouterTest, AClickOnAnUnreadablePageOfTheHostInForceRoutesByTheSnapshotInForce) {
    const int32_t chrome = launchChrome();
    type('a', chromeBundle, chrome);
    const auto binds = gmail->bindings;
    setPageURL(chrome, "gmail-page", std::nullopt);
    point(Phase::down, chromeBundle, chrome, 3);
    ASSERT_TRUE(router->pointerGestureRoute());
    EXPECT_EQ(router->pointerGestureRoute()->ownership.adapterID, "gmail.chrome");
    EXPECT_EQ(gmail->bindings, binds) << "no re-binding";
    EXPECT_FALSE(gate->isPublisherActive("gmail.chrome"));

    // Without a snapshot in force it routes nowhere.
    router->beginReset(std::nullopt, RuntimeResetContext::legacy("clear"));
    type('b', slackBundle, slackProcess);
    point(Phase::down, chromeBundle, chrome, 4);
    EXPECT_FALSE(router->pointerGestureRoute());
    EXPECT_EQ(slack->cancellationReasons().back(), "pointerRouteUnavailable:com.google.Chrome");
}

}  // namespace
}  // namespace corvaline::testing
