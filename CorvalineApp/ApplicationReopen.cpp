#include "CorvalineApp/ApplicationReopen.h"

#include "Application/Services/Settings/AppSettings.h"
#include "CorvalineApp/CorvalineApp.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/ApplicationActivation.h"

namespace corvaline {

void reopenApplication(CorvalineApp& app) {
    CORVALINE_ASSERT_MAIN_THREAD();
    ApplicationWindowPresenter& presenter = *app.windowPresenter();
    if (presenter.onboardingWindow() || !app.parts().settings->hasCompletedOnboarding()) return presenter.openOnboarding();
    // An open window keeps the coordinator it was made with.
    if (presenter.modelRecoveryWindow()) return presenter.openModelRecovery(nullptr);
    if (const auto& settings = presenter.settingsWindow()) {
        // Not through openSettings, which would turn the window to a page of its choosing.
        desktop::ApplicationActivation::setActivationPolicy(desktop::ActivationPolicy::regular);
        settings->makeKeyAndOrderFront();
        settings->orderFrontRegardless();
        desktop::ApplicationActivation::activate(true);
        return;
    }
    presenter.openSettings(AppState::SettingsDestination::general);
}

}  // namespace corvaline
