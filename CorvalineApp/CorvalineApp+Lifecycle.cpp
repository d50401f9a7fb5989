// The application's life after its graph is built: the road starts, launching finishes, the
// settings open and quitting ends the event loop once the orchestrator has cleaned up.

#include "CorvalineApp/CorvalineApp.h"

#include <optional>
#include <string>

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Desktop/Workspace.h"

namespace corvaline {

void CorvalineApp::installSmokeReadyMarkerIfRequested() {
    if (!inputs_.environment.requestsSmokeReadyMarker()) return;
    launchObservers_.push_back([write = inputs_.writeStandardOutput] {
        mainExecutor().post([write] { write(std::string(CorvalineAppEnvironment::smokeReadyMarker) + "\n"); });
    });
}

void CorvalineApp::installRoadStart(const std::shared_ptr<CorvalineOrchestrator>& orchestrator) {
    // A completed onboarding starts the road.
    std::weak_ptr<ApplicationWindowPresenter> weakPresenter = windowPresenter_;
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

    // Outside the test runner the road starts on a later turn.
    if (!inputs_.environment.runsUnderTestRunner()) {
        Task<void>::start([startRoad]() -> Async<void> {
            startRoad();
            co_return;
        });
    }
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

void CorvalineApp::quit() {
    CORVALINE_ASSERT_MAIN_THREAD();
    desktop::CurrentApplication::terminate();
}

}  // namespace corvaline
