#include "Application/Services/Settings/AppSettings.h"

#include "Application/Services/Updates/UpdateManager.h"
#include "Backend/BackendConfiguration.h"
#include "Diagnostics/DiagnosticLogCapture.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class RecordingDriver final : public UpdateManagingDriver {
public:
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticChecks = enabled; }
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void startUpdating() override {}
    void checkForUpdates() override {}
    bool automaticChecks = true;
};

// AppSettings over a temporary configuration tree: its own defaults, global domain and a
// scripted login item; an update manager over a recording driver on the same defaults.
class AppSettingsTest : public ::testing::Test {
protected:
    std::shared_ptr<AppSettings> make() {
        return AppSettings::make(AppSettings::Dependencies{
            .defaults = defaults,
            .globalPreferences = global,
            .loginItem = loginItem,
            .updateManager = updates,
            .setAnalyticsEnabled = [this](bool enabled) { analyticsCalls.push_back(enabled); },
            .apiBaseURL = BackendConfiguration::apiBaseURL(),
        });
    }

    TestExecutor executor;
    TemporaryUserDefaults temporary;
    std::shared_ptr<UserDefaults> defaults = temporary.defaults();
    std::shared_ptr<UserDefaults> global = UserDefaults::open(UserDefaults::globalDomain, temporary.directory());
    std::shared_ptr<ScriptedLoginItem> loginItem = std::make_shared<ScriptedLoginItem>();
    std::shared_ptr<RecordingDriver> driver = std::make_shared<RecordingDriver>();
    std::shared_ptr<UpdateManager> updates = std::make_shared<UpdateManager>(
        driver, defaults, [] { return Date{.secondsSince1970 = 1'800'000'000}; });
    std::vector<bool> analyticsCalls;
};

TEST_F(AppSettingsTest, firstLaunchRegistersTheLoginItemAndStoresTheRealState) {
    auto settings = make();
    EXPECT_TRUE(settings->automaticUpdateChecks().value());
    EXPECT_FALSE(settings->autocompletePaused().value());
    EXPECT_TRUE(settings->productAnalyticsEnabled().value());
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(loginItem->registerCount, 1);
    EXPECT_TRUE(settings->launchAtLogin().value());
    EXPECT_EQ(temporary.reopen()->flag(AppSettings::launchAtLoginKey), true);
    EXPECT_TRUE(driver->automaticChecks);

    // A second launch with the item still enabled registers nothing.
    auto again = make();
    EXPECT_EQ(loginItem->registerCount, 1);
    EXPECT_TRUE(again->launchAtLogin().value());
}

TEST_F(AppSettingsTest, aStoredFalseUnregistersAnItemEnabledElsewhere) {
    defaults->setFlag(AppSettings::launchAtLoginKey, false);
    loginItem->currentStatus = LoginItemStatus::enabled;
    auto settings = make();
    EXPECT_EQ(loginItem->unregisterCount, 1);
    EXPECT_FALSE(settings->launchAtLogin().value());
    EXPECT_EQ(defaults->flag(AppSettings::launchAtLoginKey), false);
}

TEST_F(AppSettingsTest, aDamagedAutostartEntryReadsOffAndIsRepairedAtCreation) {
    const std::filesystem::path executable = "/opt/Corvaline/bin/corvaline";
    auto entry = std::make_shared<AutostartLoginItem>(temporary.directory() / "autostart", executable);
    std::filesystem::create_directories(entry->entryPath().parent_path());
    // The entry as a write cut it short: launchers would not start anything from it.
    const std::string ours = *AutostartLoginItem::entryText(executable);
    std::ofstream(entry->entryPath()) << ours.substr(0, ours.find("Exec=") + 12);
    defaults->setFlag(AppSettings::launchAtLoginKey, true);

    auto settings = AppSettings::make(AppSettings::Dependencies{
        .defaults = defaults,
        .globalPreferences = global,
        .loginItem = entry,
        .updateManager = updates,
        .setAnalyticsEnabled = [](bool) {},
        .apiBaseURL = BackendConfiguration::apiBaseURL(),
    });
    EXPECT_TRUE(settings->launchAtLogin().value());
    EXPECT_EQ(entry->status(), LoginItemStatus::enabled);
    std::ifstream written(entry->entryPath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), ours);
}

TEST_F(AppSettingsTest, anAutostartEntryReplacedByADirectoryKeepsTheChoiceAndSaysItCannotBeWritten) {
    const std::filesystem::path executable = "/opt/Corvaline/bin/corvaline";
    auto entry = std::make_shared<AutostartLoginItem>(temporary.directory() / "autostart", executable);
    std::filesystem::create_directories(entry->entryPath());
    defaults->setFlag(AppSettings::launchAtLoginKey, true);
    const auto made = [&] {
        return AppSettings::make(AppSettings::Dependencies{
            .defaults = defaults,
            .globalPreferences = global,
            .loginItem = entry,
            .updateManager = updates,
            .setAnalyticsEnabled = [](bool) {},
            .apiBaseURL = BackendConfiguration::apiBaseURL(),
        });
    };
    auto settings = made();
    EXPECT_FALSE(settings->launchAtLogin().value());
    EXPECT_EQ(settings->launchAtLoginError().value(),
              "The login item cannot be written at " + entry->entryPath().string() + ": Is a directory.");
    EXPECT_EQ(defaults->flag(AppSettings::launchAtLoginKey), true);
    EXPECT_TRUE(std::filesystem::is_directory(entry->entryPath())) << "nothing of the person's is removed";

    // Once the directory is gone, the next start registers the item the person wanted.
    std::filesystem::remove(entry->entryPath());
    auto next = made();
    EXPECT_TRUE(next->launchAtLogin().value());
    EXPECT_EQ(next->launchAtLoginError().value(), std::nullopt);
    EXPECT_EQ(entry->status(), LoginItemStatus::enabled);
}

TEST_F(AppSettingsTest, unreadableSettingsFilesAreKeptAsideAtCreationAndNamedOnce) {
    {
        std::ofstream(defaults->filePath()) << R"({"autocompletePaused": true, "broken": [1)";
        std::ofstream(global->filePath()) << R"({"NSAutomaticInlinePredictionEnabled": {"data": "zz"}})";
    }
    defaults = temporary.reopen();
    global = UserDefaults::open(UserDefaults::globalDomain, temporary.directory());
    auto settings = make();
    std::filesystem::path keptDefaults = defaults->filePath(), keptGlobal = global->filePath();
    keptDefaults += ".unreadable";
    keptGlobal += ".unreadable";
    EXPECT_EQ(settings->unreadableSettingsFilesKeptAside(), (std::vector<std::filesystem::path>{keptDefaults, keptGlobal}));
    EXPECT_TRUE(std::filesystem::exists(keptDefaults));
    EXPECT_TRUE(std::filesystem::exists(keptGlobal));
    EXPECT_FALSE(settings->autocompletePaused().value()) << "nothing of the damaged file was readable";
    EXPECT_TRUE(settings->systemInlinePredictionsEnabled().value());

    // The files written since read whole: the next start has nothing to say.
    defaults = temporary.reopen();
    global = UserDefaults::open(UserDefaults::globalDomain, temporary.directory());
    EXPECT_TRUE(make()->unreadableSettingsFilesKeptAside().empty());
}

// A login item that cannot be changed does not change the person's choice: it stays stored, the
// next start tries again, and the error says why it has not taken effect.
TEST_F(AppSettingsTest, aRefusalKeepsTheErrorReadsFalseAndKeepsTheChoiceForTheNextStart) {
    DiagnosticLogCapture log;
    loginItem->registerFailure = "Autostart directory is read-only";
    auto settings = make();
    EXPECT_FALSE(settings->launchAtLogin().value());
    EXPECT_EQ(settings->launchAtLoginError().value(), "Autostart directory is read-only");
    EXPECT_EQ(defaults->flag(AppSettings::launchAtLoginKey), true);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Settings] Launch at login update failed: Autostart directory is read-only"}));
    settings->refreshLaunchAtLoginState();
    EXPECT_EQ(defaults->flag(AppSettings::launchAtLoginKey), true) << "the settings pane looking changes no choice";

    make();
    EXPECT_EQ(loginItem->registerCount, 2);
    EXPECT_EQ(defaults->flag(AppSettings::launchAtLoginKey), true);

    loginItem->registerFailure.reset();
    EXPECT_TRUE(settings->setLaunchAtLogin(true));
    EXPECT_TRUE(settings->launchAtLogin().value());
    EXPECT_EQ(settings->launchAtLoginError().value(), std::nullopt);
}

TEST_F(AppSettingsTest, anItemAwaitingApprovalReadsFalseAndCanBeUnregisteredOrRegisteredAgain) {
    defaults->setFlag(AppSettings::launchAtLoginKey, true);
    loginItem->currentStatus = LoginItemStatus::requiresApproval;
    loginItem->registerFailure = "denied";  // keep creation from changing the status
    auto settings = make();
    EXPECT_FALSE(settings->launchAtLogin().value());
    loginItem->registerFailure.reset();

    loginItem->currentStatus = LoginItemStatus::requiresApproval;
    EXPECT_TRUE(settings->setLaunchAtLogin(false));
    EXPECT_EQ(loginItem->unregisterCount, 1);
    loginItem->currentStatus = LoginItemStatus::requiresApproval;
    EXPECT_TRUE(settings->setLaunchAtLogin(true));
    EXPECT_TRUE(settings->launchAtLogin().value());
    // Disabling an item that is not registered does nothing.
    loginItem->currentStatus = LoginItemStatus::notFound;
    EXPECT_TRUE(settings->setLaunchAtLogin(false));
    EXPECT_EQ(loginItem->unregisterCount, 1);
}

TEST_F(AppSettingsTest, theInlinePredictionPreferenceReadsTrueUnlessAFlagOrNumberSaysOtherwise) {
    struct Case {
        std::optional<PreferenceValue> stored;
        bool reads;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true},
        {PreferenceValue(false), false},
        {PreferenceValue(true), true},
        {PreferenceValue(int64_t{0}), false},
        {PreferenceValue(int64_t{2}), true},
        {PreferenceValue(0.0), false},
        {PreferenceValue(std::string("no")), true},
    };
    for (const Case& c : cases) {
        if (c.stored) global->set(AppSettings::inlinePredictionPreferenceKey, *c.stored);
        else global->removeObject(AppSettings::inlinePredictionPreferenceKey);
        EXPECT_EQ(AppSettings::readInlinePredictionPreference(*global), c.reads);
    }

    auto settings = make();
    settings->disableSystemInlinePredictions();
    EXPECT_FALSE(settings->systemInlinePredictionsEnabled().value());
    EXPECT_TRUE(settings->didDisableSystemPredictions());
    EXPECT_EQ(UserDefaults::open(UserDefaults::globalDomain, temporary.directory())
                  ->flag(AppSettings::inlinePredictionPreferenceKey),
              false);
    // Only our own domains were written.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(temporary.directory())) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"com.corvaline.app.json", "com.corvaline.global.json"}));

    settings->enableSystemInlinePredictions();
    EXPECT_TRUE(settings->systemInlinePredictionsEnabled().value());
    EXPECT_FALSE(settings->didDisableSystemPredictions());
    global->set(AppSettings::inlinePredictionPreferenceKey, PreferenceValue(int64_t{0}));
    settings->refreshSystemInlinePredictionState();
    EXPECT_FALSE(settings->systemInlinePredictionsEnabled().value());
}

TEST_F(AppSettingsTest, creationDeletesTheRetiredOnboardingKeysAndNothingElse) {
    const std::string scoped16 = "-0123456789abcdef";
    const std::vector<std::string> retired = {
        "Corvaline.onboarding.email",
        "Corvaline.onboarding.email-debug",
        "Corvaline.onboarding.email" + scoped16,
        "Corvaline.onboarding.email" + scoped16 + "-debug",
        "Corvaline.onboardingCompletion.state.v1.debug",
        "Corvaline.onboardingCompletion.state.v1.stable" + scoped16,
    };
    const std::vector<std::string> kept = {
        "Corvaline.onboarding.email-ABC",
        "Corvaline.onboarding.email-0123456789ABCDEF",
        "Corvaline.onboardingCompletion.state.v2.stable",
        "Corvaline.onboardingCompletion.state.v1.release",
        "hasCompletedOnboarding",
    };
    for (const auto& key : retired) defaults->setText(key, "x");
    for (const auto& key : kept) defaults->setText(key, "x");
    make();
    auto stored = temporary.reopen();
    for (const auto& key : retired) EXPECT_FALSE(stored->object(key).has_value()) << key;
    for (const auto& key : kept) EXPECT_TRUE(stored->object(key).has_value()) << key;
}

TEST_F(AppSettingsTest, settersPersistAndTellTheUpdateManagerWithTheResetFlagNegated) {
    defaults->setText(AppSettings::automaticUpdateChecksKey, "yes");  // not a flag: missing
    defaults->setFlag(AppSettings::autocompletePausedKey, true);
    auto settings = make();
    EXPECT_TRUE(settings->automaticUpdateChecks().value());
    EXPECT_TRUE(settings->autocompletePaused().value());

    settings->setAutomaticUpdateChecks(false);
    EXPECT_FALSE(driver->automaticChecks);
    // Switching off restarts the reminder's 30 days now.
    EXPECT_EQ(defaults->date(UpdateManager::lastMonthlyReminderAtKey), (Date{.secondsSince1970 = 1'800'000'000}));
    defaults->removeObject(UpdateManager::lastMonthlyReminderAtKey);
    settings->setAutomaticUpdateChecks(true);
    EXPECT_TRUE(driver->automaticChecks);
    EXPECT_FALSE(defaults->date(UpdateManager::lastMonthlyReminderAtKey).has_value());
    EXPECT_EQ(temporary.reopen()->flag(AppSettings::automaticUpdateChecksKey), true);

    settings->setProductAnalyticsEnabled(false);
    EXPECT_EQ(analyticsCalls, (std::vector<bool>{false}));
    settings->setAutocompletePaused(false);
    EXPECT_EQ(temporary.reopen()->flag(AppSettings::autocompletePausedKey), false);

    settings->resetToDefaults();
    EXPECT_EQ(analyticsCalls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(settings->launchAtLogin().value());
}

}  // namespace
}  // namespace corvaline
