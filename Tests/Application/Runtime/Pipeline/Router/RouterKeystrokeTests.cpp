// Keystroke routing: adapter switches and their queued resets, captured Tabs, unsupported
// targets, the votes of adapters sharing one app, and keeping a browser product while its page
// cannot be read.

#include "Tests/Application/Runtime/Pipeline/Router/RouterTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;

TEST_F(RouterTest, SwitchingFromSlackToTeamsCancelsSlackAndTheNextSlackKeyWaitsForItsReset) {
    type('a', slackBundle, slackProcess);
    type('b', slackBundle, slackProcess);
    EXPECT_EQ(router->routingGeneration(), 3u) << "every activation advances the generation";
    EXPECT_TRUE(slack->cancellations.empty());
    EXPECT_TRUE(gate->isPublisherActive("slack.nativeMac"));

    slack->holdResets = true;
    type('c', teamsBundle, teamsProcess);
    EXPECT_THAT(slack->cancellationReasons(),
                ElementsAre("focusBoundaryActivated:teams.nativeMac", "adapterSwitchedTo:teams.nativeMac"));
    for (const auto& context : slack->cancellations) {
        EXPECT_EQ(context.kind, RuntimeResetKind::adapterSwitch("teams.nativeMac"));
    }
    ASSERT_EQ(slack->resets.size(), 1u);
    EXPECT_EQ(slack->resets[0].surfaceID, std::nullopt) << "every Slack surface";
    EXPECT_EQ(slack->resets[0].context.diagnosticReason, "adapterSwitchedTo:teams.nativeMac");
    EXPECT_EQ(teams->handled.size(), 1u);
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "teams.nativeMac");
    EXPECT_TRUE(gate->isPublisherActive("teams.nativeMac"));

    auto next = type('d', slackBundle, slackProcess);
    EXPECT_FALSE(next.isFinished()) << "Slack's reset is still running";
    EXPECT_EQ(slack->handled.size(), 2u);
    slack->release();
    executor.runUntilIdle();
    EXPECT_TRUE(next.isFinished());
    EXPECT_THAT(*log, ::testing::IsSupersetOf({"slack.nativeMac reset done", "slack.nativeMac handle d"}));
    const auto done = std::find(log->begin(), log->end(), "slack.nativeMac reset done");
    const auto handled = std::find(log->begin(), log->end(), "slack.nativeMac handle d");
    EXPECT_LT(done, handled);
    EXPECT_EQ(teams->cancellationReasons().back(), "adapterSwitchedTo:slack.nativeMac");
}

// A Teams key made Teams active; Slack then showed a suggestion whose Tab the gate captured.
class CapturedTabTest : public RouterTest {
protected:
    // The Tab names its process unless told otherwise; the gate then takes Slack's process.
    void captureTab(bool namesProcess = true) {
        tap.lease = gate->setOrderedInputDeliveryHandler(
            [] { return std::shared_ptr<EventPostReplayAuthorization>(); }, delivery.handler(),
            [](const RuntimeOrderedInputBarrierResolution&) {});
        type('t', teamsBundle, teamsProcess);
        gate->activatePublisher(std::string("slack.nativeMac"));
        gate->updateTarget(slackProcess, "slack.nativeMac");
        auto claim = gate->capturePhysicalDisplayClaim();
        (void)gate->commitPhysicalDisplayChange(claim, acceptanceCapture(" world"), "slack.nativeMac", std::nullopt,
                                                [] { return SuggestionPhysicalDisplayMutationOutcome::visible; });
        executor.runUntilIdle();
        tab = tap.tab();
        if (!namesProcess) tab.targetProcessIdentifier.reset();
        EXPECT_EQ(tap.press(tab), KeystrokeEventDisposition::consumeAndEmit);
        tap.release(tabKeyCode);
        executor.runUntilIdle();
        ASSERT_TRUE(gate->capturedTabRoute(tab));
    }
    void expectMismatchReset() {
        EXPECT_TRUE(slack->handled.empty());
        EXPECT_EQ(teams->handled.size(), 1u) << "only the key that made Teams active";
        ASSERT_EQ(teams->resets.size(), 1u);
        EXPECT_EQ(teams->resets[0].context, (RuntimeResetContext{.kind = RuntimeResetKind::targetUnavailable(),
                                                                 .diagnosticReason = "capturedTabRouteInvariantMismatch"}));
        EXPECT_FALSE(router->activeAdapterOwnership());
    }

    RecordingDelivery delivery;
    FakeTap tap{*gate, slackProcess};
    KeystrokeEvent tab;
};

TEST_F(CapturedTabTest, ACapturedTabReachesItsPublisherWithoutSettlingOrActivation) {
    captureTab();
    const uint64_t generation = router->routingGeneration();
    run([this] { return router->handle(tab, std::nullopt, slackBundle); });
    ASSERT_EQ(slack->handled.size(), 1u);
    EXPECT_EQ(slack->handled[0].type, KeystrokeType::tab());
    EXPECT_EQ(router->routingGeneration(), generation);
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "teams.nativeMac");
    EXPECT_TRUE(teams->cancellations.empty());
}

TEST_F(CapturedTabTest, ACapturedTabWhosePublisherCannotTakeItIsDeliveredNowhere) {
    captureTab();
    // Addressed to Teams' bundle, which the publishing Slack adapter cannot handle.
    run([this] { return router->handle(tab, std::nullopt, teamsBundle); });
    expectMismatchReset();
}

TEST_F(CapturedTabTest, ACapturedTabForAProcessTheKeyDoesNotNameIsDeliveredNowhere) {
    captureTab(false);
    EXPECT_EQ(gate->capturedTabRoute(tab)->targetProcessIdentifier, slackProcess);
    run([this] { return router->handle(tab, std::nullopt, slackBundle); });
    expectMismatchReset();
}

TEST_F(RouterTest, KeysWithoutAServedBundleResetTheActiveAdapterAndReachNobody) {
    struct Case {
        std::optional<std::string> bundleId;
        std::string reason;
    };
    for (const auto& test : {Case{std::nullopt, "eventMissingTargetBundleId"},
                             Case{"com.example.Unknown", "eventUnsupportedTargetBundleId:com.example.Unknown"}}) {
        SCOPED_TRACE(test.reason);
        type('a', slackBundle, slackProcess);
        slack->resets.clear();
        const auto handled = slack->handled.size();
        auto task = type('b', test.bundleId, slackProcess);
        EXPECT_TRUE(task.isFinished()) << "the reset is awaited";
        EXPECT_EQ(slack->handled.size(), handled);
        ASSERT_EQ(slack->resets.size(), 1u);
        EXPECT_EQ(slack->resets[0].context,
                  (RuntimeResetContext{.kind = RuntimeResetKind::targetUnavailable(), .diagnosticReason = test.reason}));
        EXPECT_FALSE(router->activeAdapterOwnership());
        EXPECT_FALSE(gate->isPublisherActive("slack.nativeMac"));
    }
}

TEST(RouterSelection, AdaptersSharingOneAppMustClaimOrDeclineExplicitly) {
    struct Case {
        std::optional<Decision> first;
        std::optional<Decision> second;
        // Which adapter gets the key: 1, 2 or none (0).
        int served;
    };
    const std::string openAI = "com.openai.chat";
    for (const auto& test : {Case{Decision::handle, Decision::handle, 0}, Case{std::nullopt, std::nullopt, 0},
                             Case{Decision::handle, Decision::skip, 1}, Case{Decision::skip, Decision::handle, 2},
                             Case{Decision::handle, Decision::deferToBundleMatch, 1},
                             Case{Decision::deferToBundleMatch, Decision::skip, 0}}) {
        TestExecutor executor;
        auto log = std::make_shared<CallLog>();
        auto chat = std::make_shared<RecordingAdapter>("chatgpt.desktop", openAI, log);
        auto codex = std::make_shared<RecordingAdapter>("codex.desktop", openAI, log);
        chat->keyDecision = test.first;
        codex->keyDecision = test.second;
        auto router = std::make_shared<RuntimePipelineRouter>(std::vector<std::shared_ptr<RuntimeAdapter>>{chat, codex},
                                                              RuntimeTabCaptureGate::make());
        auto task = Task<void>::start([&]() -> Async<void> {
            co_await router->handle(RouterTest::key('a', 7), std::nullopt, openAI);
        });
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        EXPECT_EQ(chat->handled.size(), test.served == 1 ? 1u : 0u) << test.served;
        EXPECT_EQ(codex->handled.size(), test.served == 2 ? 1u : 0u) << test.served;
    }
}

// Gmail in Chrome is active on its page; the page then loses its URL in the same place, and a
// refresh met it unreadable: the route is kept with publication suspended.
class RetainedGmailRouteTest : public RouterTest {
protected:
    RetainedGmailRouteTest() {
        type('a', chromeBundle, chrome);
        setPageURL(chrome, "gmail-page", std::nullopt);
        refresh(refreshRequest(RuntimeSurfaceProofRefreshReason::caretMoved, chromeBundle, chrome));
    }

    const int32_t chrome = launchChrome();
};

TEST_F(RetainedGmailRouteTest, AKeyOnTheUnreadablePageIsDroppedAndTheRouteKept) {
    EXPECT_THAT(gmail->cancellationReasons(),
                ElementsAre("browserObservationUnavailableRetained:surfaceProofRefresh.caretMoved"));
    EXPECT_TRUE(router->activeBrowserRoutePublicationIsSuspended());
    EXPECT_FALSE(gmail->bound) << "publication withheld";

    type('b', chromeBundle, chrome);
    EXPECT_EQ(gmail->handled.size(), 1u) << "only the first key";
    EXPECT_EQ(gmail->cancellations.back(),
              (RuntimeResetContext{.kind = RuntimeResetKind::targetUnavailable(),
                                   .diagnosticReason = "browserObservationUnavailableRetained:event"}));
    EXPECT_EQ(gmail->clears, 2);
    EXPECT_TRUE(gmail->resets.empty());
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "gmail.chrome");
    EXPECT_FALSE(gate->isPublisherActive("gmail.chrome"));

    // The page reads again: the next key is Gmail's, bound afresh.
    setPageURL(chrome, "gmail-page", "https://mail.google.com/mail/u/0/#inbox");
    type('c', chromeBundle, chrome);
    EXPECT_EQ(gmail->handled.size(), 2u);
    EXPECT_TRUE(gmail->bound);
    EXPECT_FALSE(router->activeBrowserRoutePublicationIsSuspended());
    EXPECT_TRUE(gate->isPublisherActive("gmail.chrome"));
}

TEST_F(RetainedGmailRouteTest, AnUnreadablePageInAnotherWindowIsNotRetained) {
    setPageURL(chrome, "docs-page", std::nullopt);
    focus(chrome, "docs-window", "docs-canvas");
    type('b', chromeBundle, chrome);
    EXPECT_EQ(gmail->handled.size(), 1u);
    ASSERT_EQ(gmail->resets.size(), 1u);
    EXPECT_EQ(gmail->resets[0].context.diagnosticReason, "eventUnsupportedTargetBundleId:com.google.Chrome");
    EXPECT_FALSE(router->activeAdapterOwnership());
    EXPECT_FALSE(router->activeBrowserRouteSnapshot());
}

TEST_F(RouterTest, AChromePageNoBrowserProductClaimsClearsEveryObservation) {
    const int32_t chrome = launchChrome();
    type('a', chromeBundle, chrome);
    ASSERT_TRUE(gmail->bound);
    ASSERT_TRUE(router->activeBrowserRouteSnapshot());
    gmail->pageDecision = Decision::skip;
    type('b', chromeBundle, chrome);
    EXPECT_EQ(gmail->handled.size(), 1u);
    EXPECT_FALSE(gmail->bound);
    EXPECT_FALSE(router->activeBrowserRouteSnapshot());
    ASSERT_EQ(gmail->resets.size(), 1u);
    EXPECT_EQ(gmail->resets[0].context.diagnosticReason, "eventUnsupportedTargetBundleId:com.google.Chrome");
}

TEST_F(RouterTest, InputResolutionReachesTheActiveAdapterOnlyWithoutAPendingReset) {
    type('a', slackBundle, slackProcess);
    router->inputResolutionDidComplete(key('a', slackProcess), slackBundle);
    router->inputResolutionDidComplete(key('a', slackProcess), teamsBundle);
    router->inputResolutionDidComplete(key('a', slackProcess), std::nullopt);
    EXPECT_EQ(slack->resolutions, 1);

    slack->holdResets = true;
    router->beginReset(std::nullopt, RuntimeResetContext::legacy("test"));
    executor.runUntilIdle();
    type('b', slackBundle, slackProcess);
    router->inputResolutionDidComplete(key('b', slackProcess), slackBundle);
    EXPECT_EQ(slack->resolutions, 1);
}

TEST_F(RouterTest, ThePretypingDelayIsTheLargestOfTheAppsAdaptersForPretypingAcquisitionsOnly) {
    chatGPT->pretypingDelay = 30;
    gmail->pretypingDelay = 80;
    docs->pretypingDelay = 500;
    docs->supportsPretyping = false;
    const auto pretyping = refreshRequest(RuntimeSurfaceProofRefreshReason::appSwitch, chromeBundle, 1, true, true);
    const auto ordinary = refreshRequest(RuntimeSurfaceProofRefreshReason::appSwitch, chromeBundle, 1, true, false);
    const auto unknown = refreshRequest(RuntimeSurfaceProofRefreshReason::appSwitch, std::nullopt, 1, true, true);
    EXPECT_EQ(router->pretypingSurfaceAcquisitionDelayNanoseconds(pretyping), 80u);
    EXPECT_EQ(router->pretypingSurfaceAcquisitionDelayNanoseconds(ordinary), 0u);
    EXPECT_EQ(router->pretypingSurfaceAcquisitionDelayNanoseconds(unknown), 0u);
}

}  // namespace
}  // namespace corvaline::testing
