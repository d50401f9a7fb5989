#include "CorvalineApp/CorvalineApp.h"

#include <cstdio>
#include <string>
#include <utility>

#include "AppTable/SupportedAppTable.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"
#include "Application/UI/Windowing/UpdateReminderAlertPresenter.h"
#include "CorvalineApp/CorvalineAppRuntime.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/ToolkitEventLoop.h"
#include "Platform/Model/InferenceEngine.h"

namespace corvaline {

namespace {

void writeToStandardOutput(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::shared_ptr<CorvalineApp> CorvalineApp::make(Inputs inputs) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // The runtime reads the apps' rows from here on.
    installSupportedAppTable();
    auto app = std::make_shared<CorvalineApp>(Private{}, std::move(inputs));
    app->build();
    return app;
}

CorvalineApp::CorvalineApp(Private, Inputs inputs) : inputs_(std::move(inputs)) {
    if (!inputs_.writeStandardOutput) inputs_.writeStandardOutput = writeToStandardOutput;
    if (!inputs_.endEventLoop) inputs_.endEventLoop = [] { desktop::ToolkitEventLoop::end(0); };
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
    makeRunState();

    // 3-8. The keystroke runtime.
    CorvalineAppRuntime runtime = CorvalineAppRuntime::build({
        .makeInputMonitor = inputs_.makeInputMonitor,
        .inputEventAccessProbe = inputs_.inputEventAccessProbe,
        .made = [this](std::string_view name) { made(name); },
    });
    parts_.tabCaptureGate = std::move(runtime.tabCaptureGate);
    parts_.routeResolver = std::move(runtime.routeResolver);
    parts_.runtimeAdapters = std::move(runtime.runtimeAdapters);
    parts_.router = std::move(runtime.router);
    parts_.inputMonitor = std::move(runtime.inputMonitor);
    parts_.inputController = std::move(runtime.inputController);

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

    // 12, 13. The menu-bar item and its handlers.
    installMenuBar(orchestrator);

    // 14, 15. A completed onboarding starts the road, and outside the test runner so does a later turn.
    installRoadStart(orchestrator);

    installQuitHandling(orchestrator);
}

}  // namespace corvaline
