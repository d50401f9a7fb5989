// The application's run state, the menu-bar item over it and the item's handlers, and the
// update check the item's popover offers.

#include "CorvalineApp/CorvalineApp.h"

#include <utility>

#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Application/UI/MenuBar/MenuBarStatusItemController.h"
#include "Application/UI/Settings/SettingsEnvironment.h"
#include "Application/UI/Windowing/AccessibilityPermissionAlertPresenter.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

void CorvalineApp::makeRunState() {
    appState_ = std::make_shared<AppState>();
    made("AppState");
    AcceptedSuggestionUsageRecorder::shared()->attach(appState_);
    made("AcceptedSuggestionUsageRecorder.attach");
}

void CorvalineApp::installMenuBar(const std::shared_ptr<CorvalineOrchestrator>& orchestrator) {
    // The menu-bar item, whose pause switch goes to the orchestrator.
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

    // Its four handlers.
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
}

void CorvalineApp::checkForUpdates() {
    CORVALINE_ASSERT_MAIN_THREAD();
    parts_.updateManager->checkForUpdates();
}

}  // namespace corvaline
