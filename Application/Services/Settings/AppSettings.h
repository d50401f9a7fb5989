#pragma once

// The application's preferences: the user's choices (automatic update checks, product
// analytics, the pause switch, launch at login) and two mirrors of system state the user changes
// through the application (the login item and the system-wide inline-prediction preference).
//
//     auto settings = AppSettings::shared();
//     settings->setAutocompletePaused(true);         // stored under "autocompletePaused"
//     bool ok = settings->setLaunchAtLogin(false);   // unregisters the login item
//
// Each setter stores the value, then carries it to where it takes effect (the defaults, the
// update manager, the analytics service). At every creation the keys of a retired onboarding
// scheme are deleted and the login item is reconciled with the stored wish; afterwards
// "Corvaline.launchAtLogin" holds the real state, not the wish, unless the login item could not
// be changed: then it keeps the person's choice, tried again at the next start, and
// launchAtLoginError says why. A settings file that could
// not be read is kept aside first, and where it went is kept for the application to say once.
// Main thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Observable.h"
#include "Platform/Preferences/LoginItem.h"
#include "Platform/Preferences/UserDefaults.h"

namespace corvaline {

class UpdateManager;

class AppSettings final {
public:
    static constexpr std::string_view automaticUpdateChecksKey = "Corvaline.automaticUpdateChecks";
    static constexpr std::string_view launchAtLoginKey = "Corvaline.launchAtLogin";
    static constexpr std::string_view didDisableSystemPredictionsKey = "Corvaline.didDisableSystemPredictions";
    static constexpr std::string_view autocompletePausedKey = "autocompletePaused";
    static constexpr std::string_view hasCompletedOnboardingKey = "hasCompletedOnboarding";
    static constexpr std::string_view inlinePredictionPreferenceKey = "NSAutomaticInlinePredictionEnabled";

    struct Dependencies {
        std::shared_ptr<UserDefaults> defaults;
        // The global preference domain.
        std::shared_ptr<UserDefaults> globalPreferences;
        std::shared_ptr<LoginItemService> loginItem;
        std::shared_ptr<UpdateManager> updateManager;
        // The analytics service's switch.
        std::function<void(bool)> setAnalyticsEnabled;
        std::string apiBaseURL;

        // The standard defaults and global domain, the autostart entry, the shared update
        // manager and analytics service, the production API.
        static Dependencies standard();
    };

    // The one instance, made over the standard dependencies on first use.
    static const std::shared_ptr<AppSettings>& shared();
    static std::shared_ptr<AppSettings> make(Dependencies dependencies);

    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }
    const Observable<bool>& automaticUpdateChecks() const { return automaticUpdateChecks_; }
    const Observable<bool>& productAnalyticsEnabled() const { return productAnalyticsEnabled_; }
    const Observable<bool>& autocompletePaused() const { return autocompletePaused_; }
    const Observable<bool>& launchAtLogin() const { return launchAtLogin_; }
    const Observable<std::optional<std::string>>& launchAtLoginError() const { return launchAtLoginError_; }
    const Observable<bool>& systemInlinePredictionsEnabled() const { return systemInlinePredictionsEnabled_; }

    // Stores "Corvaline.automaticUpdateChecks" and tells the update manager; switching checks
    // off restarts the monthly reminder's 30 days, switching them on does not.
    void setAutomaticUpdateChecks(bool enabled);
    void setProductAnalyticsEnabled(bool enabled);
    void setAutocompletePaused(bool paused);

    // Registers or unregisters the login item; false (with launchAtLoginError set, and `enabled`
    // kept as the stored choice) when that failed.
    bool setLaunchAtLogin(bool enabled);
    void refreshLaunchAtLoginState();

    void disableSystemInlinePredictions();
    void enableSystemInlinePredictions();
    void refreshSystemInlinePredictionState();

    void resetToDefaults();

    // Where the settings files went (the application's domain, then the global one) that could
    // not be read when these settings were made; what could be read of them was kept.
    const std::vector<std::filesystem::path>& unreadableSettingsFilesKeptAside() const {
        return unreadableSettingsFilesKeptAside_;
    }

    // The domains the settings are written to: the application's, then the global one.
    std::vector<std::shared_ptr<UserDefaults>> settingsDomains() const {
        return {dependencies_.defaults, dependencies_.globalPreferences};
    }

    // Missing reads false.
    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool completed);
    bool didDisableSystemPredictions() const;

    // Deletes the keys of the retired onboarding scheme, plain and scoped to the API.
    static void removeRetiredOnboardingIdentityState(UserDefaults& defaults, std::string_view apiBaseURL);
    // The global preference: no value or a value of another type reads true, a number its truth.
    static bool readInlinePredictionPreference(const UserDefaults& globalPreferences);

private:
    struct Private {};

public:
    AppSettings(Private, Dependencies dependencies);

private:
    void completeCreation();
    void storeLaunchAtLogin(bool enabled);

    Dependencies dependencies_;
    ObjectWillChange objectWillChange_;
    Observable<bool> automaticUpdateChecks_;
    Observable<bool> productAnalyticsEnabled_;
    Observable<bool> autocompletePaused_;
    Observable<bool> launchAtLogin_;
    Observable<std::optional<std::string>> launchAtLoginError_;
    Observable<bool> systemInlinePredictionsEnabled_;
    std::vector<std::filesystem::path> unreadableSettingsFilesKeptAside_;
};

}  // namespace corvaline
