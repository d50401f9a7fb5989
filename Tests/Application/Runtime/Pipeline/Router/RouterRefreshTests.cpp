// Surface-proof refreshes: who may be activated, a click's refresh inside one browser process,
// the single pre-typing retry, and the process protected while the front app is unknown.

#include "Tests/Application/Runtime/Pipeline/Router/RouterTestSupport.h"

#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Reason = RuntimeSurfaceProofRefreshReason;
using namespace std::chrono_literals;

TEST_F(RouterTest, ARefreshActivatesOnlyWhenItMay) {
    refresh(refreshRequest(Reason::caretMoved, slackBundle, slackProcess));
    EXPECT_TRUE(slack->refreshes.empty()) << "nothing active, no permission";
    refresh(refreshRequest(Reason::appSwitch, slackBundle, slackProcess));
    ASSERT_EQ(slack->refreshes.size(), 1u);
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "slack.nativeMac");

    refresh(refreshRequest(Reason::viewportChanged, teamsBundle, teamsProcess));
    EXPECT_TRUE(teams->refreshes.empty()) << "Slack is active and the refresh may not switch";
    refresh(refreshRequest(Reason::viewportChanged, teamsBundle, teamsProcess, true));
    ASSERT_EQ(teams->refreshes.size(), 1u);
    ASSERT_EQ(slack->resets.size(), 1u);
    EXPECT_EQ(slack->resets[0].context,
              (RuntimeResetContext{.kind = RuntimeResetKind::adapterSwitch("teams.nativeMac"),
                                   .diagnosticReason = "surfaceProofRefreshAdapterSwitchedTo:teams.nativeMac"}));

    // While a gesture is routed in Slack, a refresh for another app is dropped.
    point(PointerEventPhase::down, slackBundle, slackProcess, 4);
    refresh(refreshRequest(Reason::appSwitch, teamsBundle, teamsProcess, true));
    EXPECT_EQ(teams->refreshes.size(), 1u);

    // A refresh that may be served but names no app resets the active adapter.
    point(PointerEventPhase::up, slackBundle, slackProcess, 4);
    refresh(refreshRequest(Reason::hostTextSettled, std::nullopt, teamsProcess));
    EXPECT_EQ(teams->resets.back().context.diagnosticReason, "surfaceProofRefreshNoAdapter:hostTextSettled:nil");
}

TEST_F(RouterTest, ARefreshWhoseProcessCrossedAFocusBoundaryWhileSettlingIsDropped) {
    const int32_t chrome = launchChrome();
    gmail->onPageDecision = [&] { HostFocusBoundaryCaptureFence::recordBoundary(chrome); };
    refresh(refreshRequest(Reason::appSwitch, chromeBundle, chrome));
    EXPECT_TRUE(gmail->refreshes.empty());
    EXPECT_FALSE(router->activeAdapterOwnership());

    gmail->onPageDecision = nullptr;
    refresh(refreshRequest(Reason::appSwitch, chromeBundle, chrome));
    EXPECT_EQ(gmail->refreshes.size(), 1u);
}

// ChatGPT is active in Chrome and owns the click's gesture; the click landed in Gmail's page.
class BrowserClickTest : public RouterTest {
protected:
    BrowserClickTest() {
        gmail->pageDecision = Decision::skip;
        chatGPT->pageDecision = Decision::handle;
        type('a', chromeBundle, chrome);
        point(PointerEventPhase::down, chromeBundle, chrome, 11);
        chatGPT->pageDecision = Decision::skip;
    }
    void clickRefresh() {
        refresh(refreshRequest(Reason::mouseFocusChanged, chromeBundle, chrome, true, false,
                               RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(11)));
    }

    const int32_t chrome = launchChrome();
};

TEST_F(BrowserClickTest, TheClickRefreshMovesActivationWhileTheGestureStaysWithItsOwner) {
    ASSERT_EQ(router->pointerGestureRoute()->ownership.adapterID, "chatgpt.chrome");
    gmail->pageDecision.reset();
    chatGPT->holdResets = true;
    clickRefresh();
    ASSERT_EQ(gmail->refreshes.size(), 1u);
    EXPECT_EQ(router->activeAdapterOwnership()->adapterID, "gmail.chrome");
    EXPECT_TRUE(gmail->bound);
    EXPECT_FALSE(chatGPT->bound);
    EXPECT_EQ(chatGPT->resets.back().context.diagnosticReason, "surfaceProofRefreshAdapterSwitchedTo:gmail.chrome");
    EXPECT_EQ(router->pointerGestureRoute()->ownership.adapterID, "chatgpt.chrome");

    auto drag = point(PointerEventPhase::dragged, chromeBundle, chrome, 11);
    EXPECT_FALSE(drag.isFinished()) << "the owner's reset comes first";
    chatGPT->release();
    executor.runUntilIdle();
    point(PointerEventPhase::up, chromeBundle, chrome, 11);
    EXPECT_THAT(*log, ::testing::IsSupersetOf({"chatgpt.chrome pointer dragged g11", "chatgpt.chrome pointer up g11"}));
    EXPECT_TRUE(gmail->pointerEvents.empty());
}

TEST_F(BrowserClickTest, AClickRefreshThatNoProductClaimsRetiresTheBrowserRoute) {
    clickRefresh();
    EXPECT_FALSE(router->activeAdapterOwnership());
    EXPECT_FALSE(router->activeBrowserRouteSnapshot());
    EXPECT_EQ(chatGPT->cancellations.back(), (RuntimeResetContext{.kind = RuntimeResetKind::targetUnavailable(),
                                                                  .diagnosticReason = "postHostBrowserRouteRetired"}));
    ASSERT_FALSE(chatGPT->resets.empty());
    EXPECT_EQ(chatGPT->resets.back().context.diagnosticReason, "postHostBrowserRouteRetired");
    ASSERT_TRUE(router->pointerGestureRoute());
    point(PointerEventPhase::up, chromeBundle, chrome, 11);
    EXPECT_THAT(*log, ::testing::Contains("chatgpt.chrome pointer up g11"));
}

// A pre-typing app switch into Chrome whose focused window is not there yet.
class PretypingRetryTest : public RouterTest {
protected:
    PretypingRetryTest() {
        removeFocusedWindow(chrome);
        gmail->retryDelay = 50'000'000;
        chatGPT->retryDelay = 20'000'000;
    }
    Task<void> acquire() {
        original = refreshRequest(Reason::appSwitch, chromeBundle, chrome, true, true);
        return refresh(*original);
    }
    void restoreWindow() { focus(chrome, "gmail-window", "gmail-composer"); }

    const int32_t chrome = launchChrome();
    std::optional<RuntimeSurfaceProofRefresh> original;
};

TEST_F(PretypingRetryTest, RetriesOnceWithANewIdentifierAfterTheLargestDelay) {
    auto task = acquire();
    EXPECT_THAT(sleeps, ElementsAre(50'000'000u));
    restoreWindow();
    executor.advance(50ms);
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    ASSERT_EQ(gmail->refreshes.size(), 1u);
    EXPECT_NE(gmail->refreshes[0].routingIdentifier(), original->routingIdentifier());
    EXPECT_EQ(gmail->refreshes[0].reason(), Reason::appSwitch);
    EXPECT_TRUE(gmail->refreshes[0].isPretypingSurfaceAcquisition());
}

TEST_F(PretypingRetryTest, AWindowStillMissingIsNotRetriedTwice) {
    auto task = acquire();
    executor.advance(50ms);
    executor.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_TRUE(gmail->refreshes.empty());
}

TEST_F(PretypingRetryTest, AFocusBoundaryOrTypingDuringTheWaitDropsTheRefresh) {
    type('a', slackBundle, slackProcess);
    const std::pair<const char*, std::function<void()>> movers[] = {
        {"focus boundary", [this] { HostFocusBoundaryCaptureFence::recordBoundary(chrome); }},
        {"typed key", [this] { HostTextMutationCaptureFence::State::recordMutation(chrome); }},
    };
    for (const auto& [name, move] : movers) {
        auto task = acquire();
        move();
        restoreWindow();
        executor.advance(50ms);
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished()) << name;
        EXPECT_TRUE(gmail->refreshes.empty()) << name;
        EXPECT_TRUE(slack->resets.empty()) << name << ": a dropped refresh resets nothing";
        removeFocusedWindow(chrome);
    }
}

TEST_F(PretypingRetryTest, WithEveryRetryDelayZeroThereIsNoRetry) {
    gmail->retryDelay = chatGPT->retryDelay = 0;
    auto task = acquire();
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(gmail->refreshes.empty());
}

TEST_F(RouterTest, TheProtectedProcessIsTheGesturesOrTheOneOwnerReportingOne) {
    EXPECT_EQ(router->protectedTargetProcessIdentifierForIndeterminateFrontmost(), std::nullopt);
    slack->protectedProcess = 77;
    teams->protectedProcess = 77;
    type('a', slackBundle, slackProcess);
    EXPECT_EQ(router->protectedTargetProcessIdentifierForIndeterminateFrontmost(), 77);

    point(PointerEventPhase::down, slackBundle, slackProcess, 2);
    EXPECT_EQ(router->protectedTargetProcessIdentifierForIndeterminateFrontmost(), slackProcess);
    point(PointerEventPhase::up, slackBundle, slackProcess, 2);
    // Teams becomes active while Slack keeps the interaction of its last gesture.
    refresh(refreshRequest(Reason::appSwitch, teamsBundle, teamsProcess));
    point(PointerEventPhase::down, slackBundle, slackProcess, 3);
    point(PointerEventPhase::up, slackBundle, slackProcess, 3);
    ASSERT_EQ(router->ownedAdapterOwnerships().size(), 2u);
    EXPECT_EQ(router->protectedTargetProcessIdentifierForIndeterminateFrontmost(), std::nullopt)
        << "two owners report a process, even the same one";
}

}  // namespace
}  // namespace corvaline::testing

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

TEST(RuntimeSurfaceProofRefresh, TheRetriedAcquisitionIsANewPretypingAppSwitchKeepingEverythingElse) {
    const RuntimeSurfaceProofRefresh first(Reason::mouseFocusChanged, RuntimeSurfaceProofRefreshOrigin::pointerHostDelivery(4),
                                           chromeBundle, 31, false, true, 9, 5, 6);
    const auto retried = first.retriedPretypingAcquisition();
    EXPECT_NE(retried.routingIdentifier(), first.routingIdentifier());
    EXPECT_EQ(retried.reason(), Reason::appSwitch);
    EXPECT_TRUE(retried.isPretypingSurfaceAcquisition());
    EXPECT_EQ(retried.idleModelPreparationToken(), first.idleModelPreparationToken()) << "the warm-up it was made for";
    EXPECT_EQ(retried.origin(), first.origin());
    EXPECT_EQ(retried.targetBundleId(), first.targetBundleId());
    EXPECT_EQ(retried.targetProcessIdentifier(), first.targetProcessIdentifier());
    EXPECT_EQ(retried.hostTextMutationGenerationFence(), 5u);
    EXPECT_EQ(retried.hostTextMutationResolutionFence(), 6u);
}

TEST_F(RouterTest, InteractiveInputCancelsTheModelsIdlePreparation) {
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
    const auto generation = LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration();
    router->cancelIdleModelPreparationForInteractiveInput();
    EXPECT_NE(LocalAutocompleteModelExecutor::interactiveInputCancellationGeneration(), generation);
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
}

}  // namespace
}  // namespace corvaline::testing

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

// A native app with two adapters, as the OpenAI desktop app has, that must say whether the
// route can be acquired before typing.
struct NativePretypingRouter {
    TestExecutor executor;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingAdapter> chat = std::make_shared<RecordingAdapter>("chatgpt.desktop", "com.openai.chat", log);
    std::shared_ptr<RecordingAdapter> codex = std::make_shared<RecordingAdapter>("codex.desktop", "com.openai.chat", log);
    std::vector<uint64_t> sleeps;
    std::shared_ptr<RuntimePipelineRouter> router = std::make_shared<RuntimePipelineRouter>(
        std::vector<std::shared_ptr<RuntimeAdapter>>{chat, codex}, RuntimeTabCaptureGate::make(),
        [this](uint64_t nanoseconds) -> Async<bool> {
            sleeps.push_back(nanoseconds);
            co_return true;
        });

    void acquire(bool pretyping) {
        const auto request = RuntimeSurfaceProofRefresh(Reason::appSwitch, RuntimeSurfaceProofRefreshOrigin::independent(),
                                                        std::string("com.openai.chat"), 12, true, pretyping,
                                                        std::nullopt, std::nullopt, std::nullopt);
        auto task = Task<void>::start([this, request]() -> Async<void> { co_await router->refreshSurfaceProof(request); });
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
    }
};

TEST(RouterPretypingRouteState, AnAdapterReportingATransientRouteGetsOneRetry) {
    NativePretypingRouter fixture;
    fixture.chat->refreshDecision = Decision::skip;
    fixture.codex->refreshDecision = Decision::skip;
    fixture.chat->acquisitionState = RuntimePretypingRouteAcquisitionState::definitivelyUnavailable;
    fixture.codex->acquisitionState = RuntimePretypingRouteAcquisitionState::transientlyUnavailable;
    fixture.chat->retryDelay = 80'000'000;
    fixture.acquire(true);
    EXPECT_THAT(fixture.sleeps, ElementsAre(80'000'000u)) << "transient wins over definitive";

    fixture.codex->acquisitionState = RuntimePretypingRouteAcquisitionState::available;
    fixture.acquire(true);
    EXPECT_EQ(fixture.sleeps.size(), 1u) << "an available route is not waited for";
}

TEST(RouterPretypingRouteState, AnAdapterThatCannotAcquireBeforeTypingDeclinesPretypingRefreshes) {
    NativePretypingRouter fixture;
    fixture.codex->refreshDecision = Decision::skip;
    fixture.chat->refreshDecision = Decision::handle;
    fixture.chat->supportsPretyping = false;
    fixture.acquire(true);
    EXPECT_TRUE(fixture.chat->refreshes.empty());
    fixture.acquire(false);
    EXPECT_EQ(fixture.chat->refreshes.size(), 1u);
}

}  // namespace
}  // namespace corvaline::testing
