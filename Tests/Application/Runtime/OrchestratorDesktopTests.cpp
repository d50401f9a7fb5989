// The road from launch to running input against the real input controller on the simulated
// desktop: the real permission alerts, the desktop's trust, the shared engine over a scripted
// backend, and a scripted event source beneath the controller.

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/OrchestratorTestSupport.h"

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"
#include "Accessibility/LiveAccessibilityTrustRequester.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

class OrchestratorDesktopTest : public ::testing::Test {
protected:
    OrchestratorDesktopTest() {
        desktop.reset();
        desktop.launch(desktop::RunningApplication{.processIdentifier = 320'001, .bundleIdentifier = slackBundleId, .localizedName = "Slack"});
        desktop.activate(320'001);
        previousEngine = InferenceEngine::replaceSharedForTesting(InferenceEngine::make(backend));
        ApplicationModelEngine::resetSelectionForTesting();
        defaults->setFlag(AppSettings::hasCompletedOnboardingKey, true);
        downloads->filesPresent = true;
        orchestrator->setPreflightEvaluator([this] {
            return StartupPreflight::evaluate(
                [this] { return downloads->areModelsDownloaded(); },
                [] { return LiveAccessibilityTrustRequester().isTrusted(); },
                [] { return InputEventAccessProbeReport::available(); },
                []() -> std::optional<std::string> {
                    auto front = desktop::Workspace::frontmostApplication();
                    return front ? front->bundleIdentifier : std::nullopt;
                });
        });
        executor.runUntilIdle();
    }
    ~OrchestratorDesktopTest() override {
        if (controller->isRunning()) runToEnd(executor, [this] { return controller->stop(); });
        while (desktop.answerAlert(std::nullopt)) {
        }
        executor.runUntilIdle();
        InferenceEngine::replaceSharedForTesting(previousEngine);
        ApplicationModelEngine::resetSelectionForTesting();
        desktop.reset();
    }

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    Events events;
    std::shared_ptr<ScriptedInferenceBackend> backend = ScriptedInferenceBackend::make();
    std::shared_ptr<InferenceEngine> previousEngine;
    TemporaryUserDefaults temporary;
    std::shared_ptr<UserDefaults> defaults = temporary.defaults();
    std::shared_ptr<AppSettings> settings = AppSettings::make(AppSettings::Dependencies{
        .defaults = defaults,
        .globalPreferences = UserDefaults::open(UserDefaults::globalDomain, temporary.directory()),
        .loginItem = std::make_shared<ScriptedLoginItem>(),
        .updateManager = nullptr,
        .setAnalyticsEnabled = [](bool) {},
        .apiBaseURL = "https://api.example.test",
    });
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<FakeEventSource> source = std::make_shared<FakeEventSource>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::shared_ptr<InputController> controller = [this] {
        auto dependencies = InputGateDependencies::makeDefault();
        dependencies.frontmostBundleIdProvider = [] { return std::optional(slackBundleId); };
        return InputController::make(
            source, router, RuntimeTabCaptureGate::make(), [](const KeystrokeEvent&) { return std::optional(slackBundleId); },
            nullptr, std::move(dependencies), [] { return InputEventAccessProbeReport::available(); });
    }();
    std::shared_ptr<FakeDownloadManager> downloads = std::make_shared<FakeDownloadManager>(events);
    std::shared_ptr<CorvalineOrchestrator> orchestrator = CorvalineOrchestrator::make(
        appState, OrchestratorInputControlling::over(controller), std::make_shared<AccessibilityPermissionAlertPresenter>(),
        nullptr, settings,
        CorvalineOrchestrator::Services{.modelDownloadManager = downloads,
                                        .authorizeBackendIdentityAccess = nullptr,
                                        .startProductAnalytics = [] {},
                                        .startUpdateManager = [](std::weak_ptr<MonthlyUpdateReminderPresenting>) {}});
};

TEST_F(OrchestratorDesktopTest, fromLaunchThroughThePrimerToRunningInputPausedAndResumed) {
    desktop.setAccessibilityTrusted(false);
    desktop.scriptAlertAnswer(0);  // "Turn On Text Field & Keyboard Access"
    orchestrator->start([] {}, [](const std::shared_ptr<ModelRecoveryCoordinator>&) {}, [] {});
    executor.runUntilIdle();
    ASSERT_EQ(desktop.alerts().size(), 1u);
    EXPECT_EQ(desktop.alerts().at(0).alert, AccessibilityPermissionAlertPresenter::primerAlert());
    EXPECT_EQ(appState->modeLabel().value(), "Text Field & Keyboard Access Needed");
    EXPECT_FALSE(controller->isRunning());

    executor.advance(3s);
    desktop.setAccessibilityTrusted(true);
    executor.advance(1s);
    ASSERT_TRUE(controller->isRunning());
    EXPECT_TRUE(orchestrator->hasStarted().value());
    EXPECT_EQ(appState->status().value(), AppState::Status::ready);
    EXPECT_EQ(appState->modeLabel().value(), "Suggestions Ready");
    EXPECT_EQ(backend->loadCount(), 1);
    EXPECT_FALSE(orchestrator->accessibilityPermissionCoordinator()->hasPollingTask());

    orchestrator->setAutocompletePaused(true);
    executor.runUntilIdle();
    EXPECT_TRUE(controller->isPaused());
    EXPECT_EQ(appState->modeLabel().value(), "Autocomplete Paused");
    EXPECT_EQ(backend->unloadCount(), 1);

    orchestrator->setAutocompletePaused(false);
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isPaused());
    EXPECT_EQ(backend->loadCount(), 2);
    EXPECT_EQ(appState->modeLabel().value(), "Suggestions Ready");

    desktop::CurrentApplication::terminate();
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(source->calls.back(), "stop");
}

TEST_F(OrchestratorDesktopTest, anEventSourceThatCannotStartShowsTheRefreshAlert) {
    source->startError = InputMonitorError::Case::eventPostAccessDenied;
    desktop.setAccessibilityTrusted(true);
    orchestrator->start([] {}, [](const std::shared_ptr<ModelRecoveryCoordinator>&) {}, [] {});
    executor.runUntilIdle();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(orchestrator->hasStarted().value());
    EXPECT_EQ(appState->modeLabel().value(), "Text Field & Keyboard Access Refresh Needed");
    ASSERT_EQ(desktop.waitingAlertCount(), 1u);
    EXPECT_EQ(desktop.alerts().at(0).alert, AccessibilityPermissionAlertPresenter::staleTrustAlert());

    // The user refreshes access and retries.
    source->startError.reset();
    ASSERT_TRUE(desktop.answerAlert(0));
    executor.runUntilIdle();
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(appState->modeLabel().value(), "Suggestions Ready");
}

}  // namespace
}  // namespace corvaline::testing
