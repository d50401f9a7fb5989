// App switches: the boundary an activation opens at once, activations deferred behind a
// keystroke and replayed against the typing target lock, and the front app's validation.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include "Diagnostics/DiagnosticLogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::Contains;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

const std::string editorBundleId = "com.example.editor";

class InputControllerAppSwitchTest : public FakeSourceControllerTest {
protected:
    InputControllerAppSwitchTest() {
        start().result();
        router->log.clear();
        router->resets.clear();
        router->refreshes.clear();
    }

    // An activation as the workspace observer reports it.
    void activation() {
        controller->observeAppSwitchBoundary();
        if (controller->handleAppSwitch({})) controller->resolvePendingAppSwitchBoundaries();
    }
};

TEST_F(InputControllerAppSwitchTest, ASwitchToASupportedAppResetsAndAcquiresItsSurface) {
    const auto before = HostFocusBoundaryCaptureFence::snapshot(0).globalGeneration;
    activation();
    executor.runUntilIdle();
    EXPECT_THAT(router->resetReasons(), ElementsAre("appSwitchObserved", "appSwitchPretypingSurfaceAcquisition:" + slackBundleId));
    EXPECT_EQ(router->resets[0].context.kind, RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind::appSwitch()));
    ASSERT_EQ(router->refreshes.size(), 1u);
    EXPECT_EQ(router->refreshes[0].reason(), RuntimeSurfaceProofRefreshReason::appSwitch);
    EXPECT_TRUE(router->refreshes[0].idleModelPreparationToken());
    EXPECT_EQ(controller->focusBoundaryRuntimeOrder().resolvedThroughGlobalGeneration, before + 1);
    EXPECT_EQ(controller->pendingAppSwitchFocusBoundaryCount(), 0u);

    frontBundle = editorBundleId;
    activation();
    executor.runUntilIdle();
    EXPECT_EQ(router->resetReasons().back(), "frontmostUnsupported:appSwitch:" + editorBundleId);
    EXPECT_FALSE(controller->frontmostSupportState()->supported());
    EXPECT_EQ(router->refreshes.size(), 1u);
}

TEST_F(InputControllerAppSwitchTest, AnActivationDuringAKeystrokeIsReplayedAfterIt) {
    bool deferred = false;
    router->onHandle = [&] {
        router->onHandle = nullptr;
        activation();
        // The boundary is open and its reset started; the switch itself waits for the key.
        deferred = controller->pendingAppSwitchFocusBoundaryCount() == 1;
        EXPECT_EQ(controller->typingTargetCoordinator().deferredAppSwitchObservations().size(), 1u);
    };
    source->emit(key("a"));
    executor.runUntilIdle();
    EXPECT_TRUE(deferred) << "the switch is not handled while the key is processed";
    EXPECT_EQ(controller->pendingAppSwitchFocusBoundaryCount(), 0u);
    EXPECT_THAT(router->resetReasons(), ElementsAre("appSwitchObserved", "appSwitchPretypingSurfaceAcquisition:" + slackBundleId))
        << "the same app the typing went to: handled normally";
    EXPECT_TRUE(controller->typingTargetCoordinator().deferredAppSwitchObservations().empty());
}

TEST_F(InputControllerAppSwitchTest, ADeferredActivationOfAnotherAppRightAfterTypingResetsWithoutASupportChange) {
    gate->activatePublisher("P");
    router->onHandle = [&] {
        router->onHandle = nullptr;
        frontBundle = editorBundleId;
        for (int count = 0; count < 9; ++count) controller->handleAppSwitch({});
        EXPECT_EQ(controller->typingTargetCoordinator().deferredAppSwitchObservations().size(), 8u)
            << "the newest eight are kept";
    };
    source->emit(key("a"));
    executor.runUntilIdle();
    EXPECT_EQ(router->resetReasons(),
              std::vector<std::string>{"deferredAppSwitchMismatchAfterVisibleRevocation:" + editorBundleId});
    EXPECT_TRUE(controller->frontmostSupportState()->supported()) << "the state stays on the app typed into";
    EXPECT_TRUE(router->refreshes.empty());
    // The gate now wants an explicit target before it captures a Tab.
    gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    EXPECT_FALSE(gate->hasVisibleAcceptance(std::nullopt));
}

TEST_F(InputControllerAppSwitchTest, ASwitchBackToTheProcessShowingASuggestionStartsNothing) {
    const int32_t slack = 350'001;
    desktop.launch(desktop::RunningApplication{.processIdentifier = slack, .bundleIdentifier = slackBundleId});
    desktop.activate(slack);
    executor.runUntilIdle();
    router->resets.clear();
    router->refreshes.clear();
    gate->activatePublisher("P");
    gate->updateTarget(slack, "P");
    gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
    ASSERT_TRUE(gate->hasVisibleAcceptance(slack));

    EXPECT_TRUE(controller->handleAppSwitch({}));
    executor.runUntilIdle();
    EXPECT_TRUE(router->resets.empty());
    EXPECT_TRUE(router->refreshes.empty());
    EXPECT_TRUE(gate->hasVisibleAcceptance(slack));
}

TEST_F(InputControllerAppSwitchTest, TheLoginWindowInFrontKeepsAnAppStillBeingTypedIntoSupported) {
    source->emit(key("a"));
    executor.runUntilIdle();
    router->resets.clear();
    frontBundle = "com.apple.loginwindow";
    EXPECT_TRUE(controller->updateFrontmostSupportState()) << "recent typing is evidence";
    EXPECT_EQ(controller->frontmostSupportState()->bundleId(), slackBundleId);
    EXPECT_EQ(controller->supportedTargetEvidenceForFrontmostValidation(),
              std::pair(slackBundleId, std::string("recentTypingEventTarget")));

    // Once the typing target lock expired, nothing speaks for it any more: the validator, once a
    // second, finds the app unsupported.
    DiagnosticLogCapture log;
    executor.advance(2s);
    EXPECT_FALSE(controller->frontmostSupportState()->supported());
    EXPECT_THAT(router->resetReasons(), Contains("frontmostUnsupported:frontmostValidation:com.apple.loginwindow"));
    executor.advance(3s);
    const auto lines = log.lines();
    const auto reasons = router->resetReasons();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("[Input] Validation entered unsupported app"); }),
              1)
        << "logged once, not on every validation";
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "frontmostUnsupported:frontmostValidation:com.apple.loginwindow"), 1)
        << "a validation that stays unsupported resets nothing";
}

}  // namespace
}  // namespace corvaline::testing
