#include "Tests/Acceptance/AcceptanceDeskParts.h"

#include "Application/Runtime/CorvalineOrchestrator.h"
#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "CorvalineApp/CorvalineApp.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Model/InferenceEngine.h"

namespace corvaline::acceptance {

namespace {

// The entry's inputs outside the test runner, so the entry starts the road itself, over the
// desk's engine.
CorvalineApp::Inputs deskInputs(std::shared_ptr<InferenceEngine> engine) {
    return CorvalineApp::Inputs{
        .environment = CorvalineAppEnvironment{},
        .prepareDesktop = nullptr,
        .makeModelEngine = [engine] { return engine; },
        .settings = nullptr,
        .updateManager = nullptr,
        .productivityStats = nullptr,
        .now = nullptr,
        // Nothing leaves the machine: analytics and the updater stay unstarted.
        .orchestratorServices =
            [] {
                return CorvalineOrchestrator::Services{
                    .modelDownloadManager = ModelRecoveryDownloadManaging::standard(),
                    .authorizeBackendIdentityAccess = ModelRecoveryCoordinator::defaultAuthorizer(),
                    .startProductAnalytics = [] {},
                    .startUpdateManager = [](std::weak_ptr<MonthlyUpdateReminderPresenting>) {}};
            },
        .windowContents = nullptr,
        .makeInputMonitor = nullptr,
        .inputEventAccessProbe = nullptr,
        .writeStandardOutput = [](std::string_view) {},
        .endEventLoop = [] {},
        .observeConstruction = nullptr,
    };
}

}  // namespace

std::shared_ptr<RuntimeAdapter> ApplicationGraph::adapter(std::string_view runtimeAdapterID) const {
    for (const auto& adapter : adapters) {
        if (adapter->runtimeAdapterID() == runtimeAdapterID) return adapter;
    }
    return nullptr;
}

ApplicationGraph desk::launchApplication() {
    auto app = CorvalineApp::make(deskInputs(InferenceEngine::shared()));
    app->finishLaunching();
    return ApplicationGraph{.app = app,
                            .appState = app->appState(),
                            .gate = app->parts().tabCaptureGate,
                            .adapters = app->parts().runtimeAdapters,
                            .inputController = app->parts().inputController};
}

bool desk::inputRuns(const ApplicationGraph& graph) { return graph.inputController->isRunning(); }

void desk::stopInput(TestExecutor& executor, const ApplicationGraph& graph) {
    if (!graph.inputController->isRunning()) return;
    auto stop = Task<void>::start([controller = graph.inputController]() -> Async<void> { co_await controller->stop(); });
    executor.runUntilIdle();
    for (int timers = 0; !stop.isFinished() && timers < 100; ++timers) executor.advanceToNextTimer();
}

}  // namespace corvaline::acceptance
