#include "Application/Services/Settings/AppSettings.h"

#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsStore.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Backend/BackendConfiguration.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Regex.h"

#include <algorithm>
#include <set>
#include <variant>

namespace corvaline {

AppSettings::Dependencies AppSettings::Dependencies::standard() {
    return Dependencies{
        .defaults = UserDefaults::standard(),
        .globalPreferences = UserDefaults::global(),
        .loginItem = AutostartLoginItem::standard(),
        .updateManager = UpdateManager::shared(),
        .setAnalyticsEnabled = [](bool enabled) { ProductAnalyticsService::shared()->setAnalyticsEnabled(enabled); },
        .apiBaseURL = BackendConfiguration::apiBaseURL(),
    };
}

const std::shared_ptr<AppSettings>& AppSettings::shared() {
    CORVALINE_ASSERT_MAIN_THREAD();
    // Never destroyed: kept for the life of the process.
    static std::shared_ptr<AppSettings>* const instance = new std::shared_ptr<AppSettings>(make(Dependencies::standard()));
    return *instance;
}

std::shared_ptr<AppSettings> AppSettings::make(Dependencies dependencies) {
    auto settings = std::make_shared<AppSettings>(Private{}, std::move(dependencies));
    settings->completeCreation();
    return settings;
}

AppSettings::AppSettings(Private, Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      automaticUpdateChecks_(true, &objectWillChange_),
      productAnalyticsEnabled_(true, &objectWillChange_),
      autocompletePaused_(false, &objectWillChange_),
      launchAtLogin_(false, &objectWillChange_),
      launchAtLoginError_(std::nullopt, &objectWillChange_),
      systemInlinePredictionsEnabled_(true, &objectWillChange_) {
    CORVALINE_ASSERT_MAIN_THREAD();
    UserDefaults& defaults = *dependencies_.defaults;
    // A damaged file goes aside before anything below reads or writes the values.
    for (UserDefaults* domain : {&defaults, dependencies_.globalPreferences.get()}) {
        if (!domain) continue;
        auto kept = domain->unreadableFileKeptAside();
        if (kept && std::find(unreadableSettingsFilesKeptAside_.begin(), unreadableSettingsFilesKeptAside_.end(), *kept) ==
                        unreadableSettingsFilesKeptAside_.end()) {
            unreadableSettingsFilesKeptAside_.push_back(std::move(*kept));
        }
    }
    // The published values are read without their observers.
    removeRetiredOnboardingIdentityState(defaults, dependencies_.apiBaseURL);
    automaticUpdateChecks_.set(defaults.flag(automaticUpdateChecksKey).value_or(true));
    productAnalyticsEnabled_.set(ProductAnalyticsStore::resolvedAnalyticsEnabled(defaults));
    autocompletePaused_.set(defaults.flag(autocompletePausedKey).value_or(false));
    launchAtLogin_.set(dependencies_.loginItem->status() == LoginItemStatus::enabled);
    systemInlinePredictionsEnabled_.set(readInlinePredictionPreference(*dependencies_.globalPreferences));
}

void AppSettings::completeCreation() {
    const std::optional<bool> wish = dependencies_.defaults->flag(launchAtLoginKey);
    if (dependencies_.updateManager) {
        dependencies_.updateManager->setAutomaticallyChecksForUpdates(automaticUpdateChecks_.value());
        dependencies_.updateManager->scheduleMonthlyReminderIfNeeded();
    }
    // First launch registers the login item.
    const bool wanted = wish.value_or(true);
    if (wanted == launchAtLogin_.value()) {
        dependencies_.defaults->setFlag(launchAtLoginKey, wanted);
    } else {
        setLaunchAtLogin(wanted);
    }
}

void AppSettings::setAutomaticUpdateChecks(bool enabled) {
    automaticUpdateChecks_.set(enabled);
    dependencies_.defaults->setFlag(automaticUpdateChecksKey, enabled);
    if (dependencies_.updateManager) {
        dependencies_.updateManager->setAutomaticallyChecksForUpdates(enabled, /*resetMonthlyReminderClock=*/!enabled);
    }
}

void AppSettings::setProductAnalyticsEnabled(bool enabled) {
    productAnalyticsEnabled_.set(enabled);
    if (dependencies_.setAnalyticsEnabled) dependencies_.setAnalyticsEnabled(enabled);
}

void AppSettings::setAutocompletePaused(bool paused) {
    autocompletePaused_.set(paused);
    dependencies_.defaults->setFlag(autocompletePausedKey, paused);
}

void AppSettings::storeLaunchAtLogin(bool enabled) {
    launchAtLogin_.set(enabled);
    // While the login item cannot be changed, the stored value stays the person's choice, so that
    // the next start tries again; the error says why it has not taken effect.
    if (!launchAtLoginError_.value()) dependencies_.defaults->setFlag(launchAtLoginKey, enabled);
}

bool AppSettings::setLaunchAtLogin(bool enabled) {
    LoginItemService& item = *dependencies_.loginItem;
    const LoginItemStatus status = item.status();
    std::optional<std::string> failure;
    try {
        if (enabled) {
            if (status != LoginItemStatus::enabled) item.register_();
        } else if (status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval) {
            item.unregister();
        }
    } catch (const LoginItemError& error) {
        failure = error.localizedDescription();
    }
    launchAtLoginError_.set(failure);
    if (failure) dependencies_.defaults->setFlag(launchAtLoginKey, enabled);
    storeLaunchAtLogin(item.status() == LoginItemStatus::enabled);
    if (failure) {
        DiagnosticLog::log([&] { return "[Settings] Launch at login update failed: " + *failure; });
        return false;
    }
    return true;
}

void AppSettings::refreshLaunchAtLoginState() {
    storeLaunchAtLogin(dependencies_.loginItem->status() == LoginItemStatus::enabled);
}

void AppSettings::disableSystemInlinePredictions() {
    dependencies_.globalPreferences->setFlag(inlinePredictionPreferenceKey, false);
    dependencies_.defaults->setFlag(didDisableSystemPredictionsKey, true);
    systemInlinePredictionsEnabled_.set(false);
}

void AppSettings::enableSystemInlinePredictions() {
    dependencies_.globalPreferences->setFlag(inlinePredictionPreferenceKey, true);
    dependencies_.defaults->setFlag(didDisableSystemPredictionsKey, false);
    systemInlinePredictionsEnabled_.set(true);
}

void AppSettings::refreshSystemInlinePredictionState() {
    systemInlinePredictionsEnabled_.set(readInlinePredictionPreference(*dependencies_.globalPreferences));
}

void AppSettings::resetToDefaults() {
    setAutomaticUpdateChecks(true);
    setProductAnalyticsEnabled(true);
    setAutocompletePaused(false);
    setLaunchAtLogin(true);
}

bool AppSettings::hasCompletedOnboarding() const {
    return dependencies_.defaults->flag(hasCompletedOnboardingKey).value_or(false);
}

void AppSettings::setHasCompletedOnboarding(bool completed) {
    dependencies_.defaults->setFlag(hasCompletedOnboardingKey, completed);
}

bool AppSettings::didDisableSystemPredictions() const {
    return dependencies_.defaults->flag(didDisableSystemPredictionsKey).value_or(false);
}

bool AppSettings::readInlinePredictionPreference(const UserDefaults& globalPreferences) {
    const std::optional<PreferenceValue> value = globalPreferences.object(inlinePredictionPreferenceKey);
    if (!value) return true;
    if (const bool* flag = std::get_if<bool>(&*value)) return *flag;
    if (const int64_t* integer = std::get_if<int64_t>(&*value)) return *integer != 0;
    if (const double* real = std::get_if<double>(&*value)) return *real != 0;
    return true;
}

void AppSettings::removeRetiredOnboardingIdentityState(UserDefaults& defaults, std::string_view apiBaseURL) {
    CORVALINE_ASSERT_MAIN_THREAD();
    static constexpr std::string_view emailKey = "Corvaline.onboarding.email";
    std::set<std::string> keys;
    for (std::string_view base :
         {emailKey, std::string_view("Corvaline.onboardingCompletion.state.v1.debug"),
          std::string_view("Corvaline.onboardingCompletion.state.v1.stable")}) {
        keys.insert(BackendConfiguration::scopedLocalStorageKey(base, apiBaseURL));
        keys.insert(std::string(base));
    }
    keys.insert(std::string(emailKey) + "-debug");
    keys.insert(BackendConfiguration::scopedLocalStorageKey(emailKey, apiBaseURL) + "-debug");

    static const std::optional<text::Regex> email = text::Regex::make(R"(^Corvaline\.onboarding\.email(?:-[0-9a-f]{16})?(?:-debug)?$)");
    static const std::optional<text::Regex> completion =
        text::Regex::make(R"(^Corvaline\.onboardingCompletion\.state\.v1\.(?:debug|stable)(?:-[0-9a-f]{16})?$)");
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) {
        if ((email && email->fullMatch(key)) || (completion && completion->fullMatch(key))) keys.insert(key);
    }
    for (const std::string& key : keys) defaults.removeObject(key);
}

}  // namespace corvaline
