#pragma once

// The shared objects the settings window's pages show and change: the run state, the settings,
// the statistics and the update manager, and the clock the pages read "now" from. The window
// presenter passes the standard ones; tests pass their own.

#include <functional>
#include <memory>

#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline {

class AppSettings;
class AppState;
class ProductivityStatsStore;
class UpdateManager;

struct SettingsEnvironment {
    std::shared_ptr<AppState> appState;
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<ProductivityStatsStore> productivityStats;
    std::shared_ptr<UpdateManager> updateManager;
    std::function<Date()> now;

    // `appState` with the shared settings, statistics and update manager and the wall clock.
    static SettingsEnvironment standard(std::shared_ptr<AppState> appState);
};

}  // namespace corvaline
