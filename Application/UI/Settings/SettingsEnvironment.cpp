#include "Application/UI/Settings/SettingsEnvironment.h"

#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Updates/UpdateManager.h"

namespace corvaline {

SettingsEnvironment SettingsEnvironment::standard(std::shared_ptr<AppState> appState) {
    return SettingsEnvironment{
        .appState = std::move(appState),
        .settings = AppSettings::shared(),
        .productivityStats = ProductivityStatsStore::shared(),
        .updateManager = UpdateManager::shared(),
        .now = [] { return Clock::now(); },
    };
}

}  // namespace corvaline
