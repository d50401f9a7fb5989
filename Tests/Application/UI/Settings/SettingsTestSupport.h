#pragma once

// The settings window over a temporary configuration tree: its own defaults and global
// preference domain, a scripted login item, an update manager over a recording driver, fresh
// statistics and run state, and a fixed "now", on virtual time. `window()` builds the widget
// and shows it; `settle()` runs the toolkit's events and the executor's ready work until idle.

#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Application/UI/Settings/SettingsView.h"
#include "Application/UI/Settings/SettingsViewWidget.h"
#include "Application/UI/State/AppState.h"
#include "Backend/BackendConfiguration.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvaline::testing {

class RecordingUpdateDriver final : public UpdateManagingDriver {
public:
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticChecks = enabled; }
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void startUpdating() override {}
    void checkForUpdates() override { ++checks; }
    bool automaticChecks = true;
    int checks = 0;
};

class SettingsTest : public ::testing::Test {
protected:
    ~SettingsTest() override {
        widget.reset();
        executor.runUntilIdle();
    }

    SettingsEnvironment environment() {
        return SettingsEnvironment{.appState = appState, .settings = settings, .productivityStats = stats, .updateManager = updates, .now = [this] { return now; }};
    }

    std::shared_ptr<SettingsView> makeView() { return SettingsView::make(environment()); }

    SettingsViewWidget& window() {
        widget = std::make_unique<SettingsViewWidget>(makeView());
        widget->show();
        settle();
        return *widget;
    }

    void settle() { ASSERT_TRUE(harness.settle()) << "the window kept working"; }

    TestExecutor executor;
    desktop::OffscreenEventLoopHarness harness{executor};
    TemporaryUserDefaults temporary;
    std::shared_ptr<UserDefaults> defaults = temporary.defaults();
    std::shared_ptr<UserDefaults> global = UserDefaults::open(UserDefaults::globalDomain, temporary.directory());
    std::shared_ptr<ScriptedLoginItem> loginItem = std::make_shared<ScriptedLoginItem>();
    std::shared_ptr<RecordingUpdateDriver> driver = std::make_shared<RecordingUpdateDriver>();
    Date now{.secondsSince1970 = 1'800'000'000};
    std::shared_ptr<UpdateManager> updates = std::make_shared<UpdateManager>(driver, defaults, [this] { return now; });
    std::vector<bool> analyticsCalls;
    std::shared_ptr<AppSettings> settings = AppSettings::make(AppSettings::Dependencies{
        .defaults = defaults,
        .globalPreferences = global,
        .loginItem = loginItem,
        .updateManager = updates,
        .setAnalyticsEnabled = [this](bool enabled) { analyticsCalls.push_back(enabled); },
        .apiBaseURL = BackendConfiguration::apiBaseURL(),
    });
    std::shared_ptr<ProductivityStatsStore> stats =
        std::make_shared<ProductivityStatsStore>(defaults, ProductivityStatsStore::defaultCalendar());
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::unique_ptr<SettingsViewWidget> widget;
};

}  // namespace corvaline::testing
