#include "CorvalineApp/CorvalineApp.h"

#include <cstdio>
#include <string>
#include <utility>

#include <QtCore/QCoreApplication>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/RuntimePipelineRouter.h"
#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Application/UI/MenuBar/MenuBarStatusItemController.h"
#include "Application/UI/Settings/SettingsEnvironment.h"
#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"
#include "Application/UI/Windowing/UpdateReminderAlertPresenter.h"
#include "InputEvents/Implementation/InputEventAccessProbe.h"
#include "InputEvents/Implementation/InputMonitor.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Model/InferenceEngine.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "RuntimeAdapters/Common/OpenAIDesktopRuntimeRouteResolver.h"

namespace corvaline {

namespace {

void writeToStandardOutput(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::shared_ptr<CorvalineApp> CorvalineApp::make(Inputs inputs) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto app = std::make_shared<CorvalineApp>(Private{}, std::move(inputs));
    app->build();
    return app;
}

CorvalineApp::CorvalineApp(Private, Inputs inputs) : inputs_(std::move(inputs)) {
    if (!inputs_.writeStandardOutput) inputs_.writeStandardOutput = writeToStandardOutput;
    if (!inputs_.endEventLoop) inputs_.endEventLoop = [] { QCoreApplication::exit(0); };
}

void CorvalineApp::made(std::string_view name) const {
    if (inputs_.observeConstruction) inputs_.observeConstruction(name);
}

void CorvalineApp::build() {
    if (inputs_.prepareDesktop) inputs_.prepareDesktop();
    if (inputs_.makeModelEngine) {
        // Before any model executor or the start-up road asks for the engine: both fix it then.
        InferenceEngine::replaceSharedForTesting(inputs_.makeModelEngine());
        ApplicationModelEngine::resetSelectionForTesting();
    }

    // 1. The smoke test's ready marker.
    installSmokeReadyMarkerIfRequested();

    // 2. The run state, which the usage recorder holds weakly.
    appState_ = std::make_shared<AppState>();
    made("AppState");
    AcceptedSuggestionUsageRecorder::shared()->attach(appState_);
    made("AcceptedSuggestionUsageRecorder.attach");

    // 3, 4. The one Tab capture gate and the OpenAI desktop route resolver.
    parts_.tabCaptureGate = RuntimeTabCaptureGate::make();
    made("RuntimeTabCaptureGate");
    parts_.routeResolver = std::make_shared<OpenAIDesktopRuntimeRouteResolver>();
    made("OpenAIDesktopRuntimeRouteResolver");

    // 5. The runtime adapters: one for each row of the supported-app table, in its order. They
    // report to the product analytics service and the usage recorder.
    const AppRuntimeInputs runtimeInputs{
        .tabCaptureGate = parts_.tabCaptureGate,
        .routeResolver = parts_.routeResolver,
        .telemetry = {.autocomplete = ProductAnalyticsService::shared(),
                      .acceptedSuggestionUsage = AcceptedSuggestionUsageRecorder::shared()},
    };
    for (const SupportedApp& app : supportedApps()) {
        parts_.runtimeAdapters.push_back(app.makeRuntimeAdapter(app, runtimeInputs));
        made(parts_.runtimeAdapters.back()->runtimeAdapterID());
    }

    // 6-8. The router, the event source and the input controller.
    parts_.router = std::make_shared<RuntimePipelineRouter>(parts_.runtimeAdapters, parts_.tabCaptureGate);
    made("RuntimePipelineRouter");
    parts_.inputMonitor = inputs_.makeInputMonitor ? inputs_.makeInputMonitor() : std::make_shared<InputMonitor>();
    made("InputMonitor");
    InputController::InputEventAccessProbeFunction probe = inputs_.inputEventAccessProbe;
    if (!probe) probe = [] { return InputEventAccessProbe::evaluate(); };
    parts_.inputController =
        InputController::make(parts_.inputMonitor, parts_.router, parts_.tabCaptureGate, std::move(probe));
    made("InputController");

    // 9. The two alert presenters.
    parts_.accessibilityPermissionPresenter = std::make_shared<AccessibilityPermissionAlertPresenter>();
    made("AccessibilityPermissionAlertPresenter");
    parts_.updateReminderPresenter = std::make_shared<UpdateReminderAlertPresenter>();
    made("UpdateReminderAlertPresenter");

    // 10. The orchestrator: the first use of the shared settings, which creates them.
    parts_.settings = inputs_.settings ? inputs_.settings() : AppSettings::shared();
    auto orchestrator = CorvalineOrchestrator::make(
        appState_, OrchestratorInputControlling::over(parts_.inputController), parts_.accessibilityPermissionPresenter,
        parts_.updateReminderPresenter, parts_.settings,
        inputs_.orchestratorServices ? inputs_.orchestratorServices() : CorvalineOrchestrator::Services::standard());
    parts_.orchestrator = orchestrator;
    made("CorvalineOrchestrator");

    // 11. The window presenter.
    windowPresenter_ = ApplicationWindowPresenter::make(
        appState_, parts_.settings,
        inputs_.windowContents ? inputs_.windowContents() : ApplicationWindowPresenter::WindowContents::standard());
    made("ApplicationWindowPresenter");

    // 12. The menu-bar item, whose pause switch goes to the orchestrator.
    parts_.updateManager = inputs_.updateManager ? inputs_.updateManager : UpdateManager::shared();
    SettingsEnvironment environment{
        .appState = appState_,
        .settings = parts_.settings,
        .productivityStats = inputs_.productivityStats ? inputs_.productivityStats : ProductivityStatsStore::shared(),
        .updateManager = parts_.updateManager,
        .now = inputs_.now ? inputs_.now : [] { return Clock::now(); },
    };
    menuBarController_ = MenuBarStatusItemController::make(
        std::move(environment), [orchestrator](bool paused) { orchestrator->setAutocompletePaused(paused); });
    made("MenuBarStatusItemController");

    // 13. The menu-bar item's four handlers.
    std::weak_ptr<ApplicationWindowPresenter> weakPresenter = windowPresenter_;
    menuBarController_->installOpenOnboardingHandler([weakPresenter] {
        if (auto presenter = weakPresenter.lock()) presenter->openOnboarding();
    });
    menuBarController_->installOpenSettingsWindowHandler([weakPresenter](AppState::SettingsDestination destination) {
        if (auto presenter = weakPresenter.lock()) presenter->openSettings(destination);
    });
    menuBarController_->installOpenPermissionSettingsHandler(
        [alerts = parts_.accessibilityPermissionPresenter](AppState::PermissionRequirement) {
            alerts->openAccessibilitySettings();
        });
    menuBarController_->installOpenModelRecoveryHandler([orchestrator, weakPresenter] {
        orchestrator->openCurrentModelRecovery([weakPresenter](const std::shared_ptr<ModelRecoveryCoordinator>& coordinator) {
            if (auto presenter = weakPresenter.lock()) presenter->openModelRecovery(coordinator);
        });
    });

    // 14. A completed onboarding starts the road.
    auto startRoad = [orchestrator, weakPresenter] {
        orchestrator->start(
            [weakPresenter] {
                if (auto presenter = weakPresenter.lock()) presenter->openOnboarding();
            },
            [weakPresenter](const std::shared_ptr<ModelRecoveryCoordinator>& coordinator) {
                if (auto presenter = weakPresenter.lock()) presenter->openModelRecovery(coordinator);
            },
            [weakPresenter] {
                if (auto presenter = weakPresenter.lock()) presenter->closeModelRecovery();
            });
    };
    windowPresenter_->setOnOnboardingCompleted(startRoad);

    installQuitHandling(orchestrator);

    // 15. Outside the test runner the road starts on a later turn.
    if (!inputs_.environment.runsUnderTestRunner()) {
        Task<void>::start([startRoad]() -> Async<void> {
            startRoad();
            co_return;
        });
    }
}

void CorvalineApp::installSmokeReadyMarkerIfRequested() {
    if (!inputs_.environment.requestsSmokeReadyMarker()) return;
    launchObservers_.push_back([write = inputs_.writeStandardOutput] {
        mainExecutor().post([write] { write(std::string(CorvalineAppEnvironment::smokeReadyMarker) + "\n"); });
    });
}

void CorvalineApp::installQuitHandling(const std::shared_ptr<CorvalineOrchestrator>& orchestrator) {
    // This observer comes before the orchestrator's, which it installs at its first start, so the
    // task below begins after the orchestrator's clean-up has been started.
    std::weak_ptr<CorvalineOrchestrator> weakOrchestrator = orchestrator;
    willTerminateObservation_ =
        desktop::CurrentApplication::observeWillTerminate([weakOrchestrator, end = inputs_.endEventLoop] {
            Task<void>::start([weakOrchestrator, end]() -> Async<void> {
                std::optional<Task<void>> cleanup;
                if (auto orchestrator = weakOrchestrator.lock()) cleanup = orchestrator->terminationCleanupTask();
                if (cleanup) co_await cleanup->value();
                end();
            });
        });
}

void CorvalineApp::finishLaunching() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (launched_) return;
    launched_ = true;
    for (const auto& observer : launchObservers_) mainExecutor().post(observer);
}

void CorvalineApp::openSettings() {
    CORVALINE_ASSERT_MAIN_THREAD();
    windowPresenter_->openSettings(AppState::SettingsDestination::general);
}

void CorvalineApp::checkForUpdates() {
    CORVALINE_ASSERT_MAIN_THREAD();
    parts_.updateManager->checkForUpdates();
}

void CorvalineApp::quit() {
    CORVALINE_ASSERT_MAIN_THREAD();
    desktop::CurrentApplication::terminate();
}

}  // namespace corvaline
