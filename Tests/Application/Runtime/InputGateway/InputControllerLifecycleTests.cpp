// Start, stop, pause and resume of the input controller over an event source the test drives,
// and the status it reports.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

#include "Application/UI/State/AppState.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using Status = AppState::Status;
using Permission = AppState::PermissionRequirement;

class InputControllerLifecycleTest : public FakeSourceControllerTest {
protected:
    std::optional<InputMonitorError::Case> startError() {
        try {
            start().result();
        } catch (const InputMonitorError& error) {
            return error.value();
        }
        return std::nullopt;
    }
    struct Shown {
        Status status;
        std::string label;
        std::optional<Permission> permission;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        return {appState->status().value(), appState->modeLabel().value(), appState->permissionRequirement().value()};
    }
};

TEST_F(InputControllerLifecycleTest, StartInstallsHandlersAndProvidersBeforeTheStreamTheTaskAndTheTap) {
    bool runningWhenTheTapStarts = false;
    source->onStart = [&] { runningWhenTheTapStarts = controller->isRunning(); };
    EXPECT_FALSE(source->keyboardProvider);
    start().result();

    EXPECT_THAT(source->calls, ElementsAre("setPointerEventDispositionProvider", "setEventDispositionProvider",
                                           "physicalInputEvents", "start"));
    EXPECT_TRUE(runningWhenTheTapStarts) << "the consumer exists before the tap";
    EXPECT_EQ(shown(), (Shown{Status::ready, "Suggestions Ready", std::nullopt}));
    EXPECT_EQ(controller->inputLifecycleGeneration(), 1u);
    // The front app is read before the first key: a pre-typing acquisition with a model token.
    ASSERT_EQ(router->refreshes.size(), 1u);
    const auto& acquisition = router->refreshes[0];
    EXPECT_EQ(acquisition.reason(), RuntimeSurfaceProofRefreshReason::appSwitch);
    EXPECT_TRUE(acquisition.isPretypingSurfaceAcquisition());
    EXPECT_TRUE(acquisition.allowsAdapterActivation());
    EXPECT_EQ(acquisition.targetBundleId(), slackBundleId);
    ASSERT_TRUE(acquisition.idleModelPreparationToken());
    EXPECT_EQ(acquisition.idleModelPreparationToken()->focusRoutingIdentifier, acquisition.routingIdentifier());

    // A second start changes nothing, not even the pause.
    start(true).result();
    EXPECT_EQ(source->calls.size(), 4u);
    EXPECT_FALSE(controller->isPaused());
    EXPECT_EQ(controller->inputLifecycleGeneration(), 1u);

    stop();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(controller->inputLifecycleGeneration(), 2u);
    EXPECT_EQ(router->resetReasons().back(), "inputStopped");
}

TEST_F(InputControllerLifecycleTest, ATapThatCannotBeCreatedUndoesTheStartBeforeItReturns) {
    source->startError = InputMonitorError::Case::eventTapCreationFailed;
    // The tap already handed the gate a key before it failed.
    source->onStart = [&] {
        gate->activatePublisher("P");
        gate->updateTarget(4242, "P");
        gate->setVisibleAcceptanceAvailable(acceptanceCapture(" world"), std::nullopt);
        ProviderTap tap(source->keyboardProvider, 4242);
        EXPECT_EQ(tap.press(tabKey()), KeystrokeEventDisposition::consumeAndEmit);
        EXPECT_TRUE(gate->hasCapturedOrBufferedTab());
    };
    EXPECT_EQ(startError(), InputMonitorError::Case::eventTapCreationFailed);

    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(source->streamTerminated) << "the processing task ended before start returned";
    EXPECT_FALSE(gate->hasCapturedOrBufferedTab()) << "the gate holds nothing";
    EXPECT_TRUE(router->refreshes.empty()) << "no acquisition after a failed start";
    EXPECT_EQ(appState->modeLabel().value(), "Starting...") << "the orchestrator decides what is shown";

    // A later start installs everything again.
    source->startError.reset();
    source->onStart = nullptr;
    start().result();
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(std::count(source->calls.begin(), source->calls.end(), "setEventDispositionProvider"), 2);
    stop();
}

TEST_F(InputControllerLifecycleTest, AChangedImageAtStartEntersTheTerminalState) {
    source->startError = InputMonitorError::Case::processImageChanged;
    EXPECT_EQ(startError(), InputMonitorError::Case::processImageChanged);

    EXPECT_EQ(controller->accessibilitySuspensionReason(), InputController::AccessibilitySuspensionReason::processImageChanged);
    EXPECT_EQ(shown(), (Shown{Status::disabled, "Corvaline Changed on Disk — Reopen Required", std::nullopt}));
    // Input is stopped and the application asked to quit.
    EXPECT_EQ(source->calls.back(), "stop");
    ASSERT_FALSE(desktop.requests().empty());
    EXPECT_EQ(desktop.requests().back().kind, desktop::SystemRequest::Kind::terminate);
}

TEST_F(InputControllerLifecycleTest, AStopThatTimesOutKeepsProcessing) {
    start().result();
    source->stopAnswer = false;
    stop();

    EXPECT_TRUE(controller->isStopping());
    EXPECT_TRUE(controller->isRunning());
    source->emit(key("a"));
    executor.runUntilIdle();
    EXPECT_EQ(router->handledCharacters(), std::vector<std::string>{"a"});
    EXPECT_EQ(shown(), (Shown{Status::ready, "Suggestions Ready", std::nullopt}));
    EXPECT_THAT(router->resetReasons(), ::testing::Not(::testing::Contains("inputStopped")));

    source->stopAnswer = true;
    stop();
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(InputControllerLifecycleTest, APausedStartKeepsKeysFromTheRouterAndSkipsTheAcquisition) {
    start(true).result();
    EXPECT_EQ(shown(), (Shown{Status::paused, "Autocomplete Paused", std::nullopt}));
    EXPECT_TRUE(controller->inputSuspensionState()->blocked());
    EXPECT_TRUE(router->refreshes.empty()) << "skipped: inputSuspended";

    source->emit(key("a"));
    executor.runUntilIdle();
    EXPECT_TRUE(router->handled.empty());

    controller->resume();
    executor.runUntilIdle();
    EXPECT_EQ(shown(), (Shown{Status::ready, "Suggestions Ready", std::nullopt}));
    EXPECT_FALSE(controller->inputSuspensionState()->blocked());
    EXPECT_EQ(router->resetReasons().back(), "inputResumedPretypingSurfaceAcquisition");
    ASSERT_EQ(router->refreshes.size(), 1u) << "the front app is read afresh after the reset";
    EXPECT_TRUE(router->refreshes[0].isPretypingSurfaceAcquisition());
    source->emit(key("b"));
    executor.runUntilIdle();
    EXPECT_EQ(router->handledCharacters(), std::vector<std::string>{"b"});
    stop();
}

TEST_F(InputControllerLifecycleTest, TheStatusFollowsThePauseAndTheSuspensionReasons) {
    start().result();
    struct Step {
        std::string what;
        std::function<void()> act;
        Shown expected;
        bool blocked;
    };
    const std::vector<Step> steps{
        {"pause", [&] { controller->pause(); }, {Status::paused, "Autocomplete Paused", std::nullopt}, true},
        {"resume", [&] { controller->resume(); }, {Status::ready, "Suggestions Ready", std::nullopt}, false},
        {"event posting revoked",
         [&] {
             // Posting stays denied, so the recovery attempt it starts finds nothing to restore.
             source->status = EventPostAccessStatus::denied(EventPostAccessRevocationReason::systemAccessDenied);
             source->emit(PhysicalInputEvent::eventPostAccessChanged(
                   EventPostAccessChange::revoked(EventPostAccessRevocationReason::systemAccessDenied))); },
         {Status::disabled, "Text Field & Keyboard Access Refresh Needed", Permission::textFieldAccessRefresh},
         true},
        {"accessibility revoked", [&] { controller->handleAccessibilityRevoked(); }, {Status::disabled, "Text Field & Keyboard Access Needed", Permission::accessibility}, true},
        // A suspension reason wins over the pause, and resuming keeps the block.
        {"pause while access is missing", [&] { controller->pause(); }, {Status::disabled, "Text Field & Keyboard Access Needed", Permission::accessibility}, true},
        {"resume while access is missing", [&] { controller->resume(); }, {Status::disabled, "Text Field & Keyboard Access Needed", Permission::accessibility}, true},
    };
    for (const auto& step : steps) {
        step.act();
        executor.runUntilIdle();
        EXPECT_EQ(shown(), step.expected) << step.what;
        EXPECT_EQ(controller->inputSuspensionState()->blocked(), step.blocked) << step.what;
    }
    EXPECT_EQ(router->resetReasons()[0], "inputPaused");
    EXPECT_THAT(router->resetReasons(), ::testing::Contains("eventPostAccessRevoked:systemAccessDenied"));

    // Unchanged state writes nothing.
    int changes = 0;
    auto token = appState->objectWillChange().subscribe([&] { ++changes; });
    controller->resume();
    EXPECT_EQ(changes, 0);
    stop();
    EXPECT_FALSE(controller->inputSuspensionState()->blocked());
}

TEST_F(InputControllerLifecycleTest, AViewportChangeRereadsTheFrontAppUnlessInputIsSuspended) {
    start(true).result();
    controller->handleViewportChanged();
    executor.runUntilIdle();
    EXPECT_TRUE(router->refreshes.empty()) << "paused";

    controller->resume();
    executor.runUntilIdle();
    router->refreshes.clear();
    controller->handleViewportChanged();
    executor.runUntilIdle();
    ASSERT_EQ(router->refreshes.size(), 1u);
    EXPECT_EQ(router->refreshes[0].reason(), RuntimeSurfaceProofRefreshReason::viewportChanged);
    EXPECT_FALSE(router->refreshes[0].allowsAdapterActivation());
    EXPECT_FALSE(router->refreshes[0].isPretypingSurfaceAcquisition());
    EXPECT_EQ(router->refreshes[0].targetBundleId(), slackBundleId);
    stop();
}

TEST_F(InputControllerLifecycleTest, ResumingInFrontOfAnUnsupportedAppResetsWithoutARefresh) {
    start(true).result();
    frontBundle = "com.example.editor";
    controller->resume();
    executor.runUntilIdle();
    EXPECT_FALSE(controller->frontmostSupportState()->supported());
    EXPECT_EQ(controller->frontmostSupportState()->bundleId(), "com.example.editor");
    EXPECT_EQ(shown(), (Shown{Status::ready, "Suggestions Ready", std::nullopt}));
    ASSERT_FALSE(router->resets.empty());
    EXPECT_EQ(router->resets.back().operation, "resetActive");
    EXPECT_EQ(router->resets.back().context, RuntimeResetContext::legacy("inputResumedPretypingSurfaceAcquisition"));
    EXPECT_TRUE(router->refreshes.empty());
    EXPECT_FALSE(controller->hasPendingFocusBoundaryReset()) << "its task cleared it once the reset was done";
    stop();
}

TEST_F(InputControllerLifecycleTest, AKeyForAnUnsupportedAppResetsTheRuntimeAndCorrectsTheSupportState) {
    start().result();
    keyBundle = "com.example.editor";
    source->emit(key("a", {}, 4242));
    source->emit(key("b", {}, 4242));
    executor.runUntilIdle();
    EXPECT_TRUE(router->handled.empty());
    EXPECT_EQ(router->resetReasons(), std::vector<std::string>{"eventTargetUnsupported"})
        << "the second key finds the app already known to be unsupported";
    EXPECT_FALSE(controller->frontmostSupportState()->supported());
    EXPECT_EQ(controller->frontmostSupportState()->bundleId(), "com.example.editor");

    // A key for a supported app corrects the stale state and is routed.
    keyBundle = slackBundleId;
    source->emit(key("c", {}, 4242));
    executor.runUntilIdle();
    EXPECT_EQ(router->handledCharacters(), std::vector<std::string>{"c"});
    EXPECT_TRUE(controller->frontmostSupportState()->supported());
}

}  // namespace
}  // namespace corvaline::testing
