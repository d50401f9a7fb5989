// The entry on the toolkit's real event loop, which drives the production main executor: no
// virtual time here, so the loop is ended by the test's own quit and bounded by a guard timer.

#include "CorvalineApp/CorvalineAppMain.h"

#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/Productivity/ProductivityStatsStore.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/Services/Updates/UpdateManager.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"
#include "Platform/Preferences/LoginItem.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"
#include "Tests/Application/Runtime/OrchestratorTestSupport.h"
#include "Tests/Application/UI/Settings/SettingsTestSupport.h"
#include "Tests/Main/DiskFullInjection.h"

#include <gmock/gmock.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class CorvalineAppEventLoopTest : public ::testing::Test {
protected:
    CorvalineAppEventLoopTest() {
        desktop::SimulatedDesktop::shared().reset();
        previousEngine = InferenceEngine::replaceSharedForTesting(nullptr);
    }
    ~CorvalineAppEventLoopTest() override {
        InferenceEngine::replaceSharedForTesting(previousEngine);
        ApplicationModelEngine::resetSelectionForTesting();
        desktop::SimulatedDesktop::shared().reset();
    }

    std::shared_ptr<AppSettings> makeSettings() {
        return AppSettings::make(AppSettings::Dependencies{
            .defaults = temporary.defaults(),
            .globalPreferences = UserDefaults::open(UserDefaults::globalDomain, temporary.directory()),
            .loginItem = std::make_shared<ScriptedLoginItem>(),
            .updateManager = updates,
            .setAnalyticsEnabled = [](bool) {},
            .apiBaseURL = "https://api.example.test",
        });
    }

    CorvalineApp::Inputs inputs(std::shared_ptr<AppSettings> settings, bool smoke) {
        CorvalineApp::Inputs made;
        made.environment = CorvalineAppEnvironment{.variables = {{"XCTestBundlePath", "/tmp/CorvalineTests.xctest"}}};
        if (smoke) made.environment.variables.emplace("CORVALINE_COMPATIBILITY_SMOKE", "1");
        made.makeModelEngine = [] { return InferenceEngine::make(ScriptedInferenceBackend::make()); };
        made.settings = [settings] { return settings; };
        made.updateManager = updates;
        made.productivityStats =
            std::make_shared<ProductivityStatsStore>(temporary.defaults(), ProductivityStatsStore::defaultCalendar());
        made.orchestratorServices = [downloads = downloads] {
            return CorvalineOrchestrator::Services{.modelDownloadManager = downloads,
                                                   .authorizeBackendIdentityAccess = nullptr,
                                                   .startProductAnalytics = [] {},
                                                   .startUpdateManager = [](std::weak_ptr<MonthlyUpdateReminderPresenting>) {}};
        };
        made.inputEventAccessProbe = [] { return InputEventAccessProbeReport::available(); };
        return made;
    }

    // Runs the loop, bounded: 2 when the guard had to end it.
    static int run(CorvalineApp::Inputs inputs, ApplicationInstance* instance = nullptr) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        guard.start(30'000);
        const int status = runCorvalineAppEventLoop(std::move(inputs), instance);
        guard.stop();
        return status;
    }

    std::shared_ptr<InferenceEngine> previousEngine;
    TemporaryUserDefaults temporary;
    std::shared_ptr<RecordingUpdateDriver> driver = std::make_shared<RecordingUpdateDriver>();
    std::shared_ptr<UpdateManager> updates =
        std::make_shared<UpdateManager>(driver, temporary.defaults(), [] { return Clock::now(); });
    Events events;
    std::shared_ptr<FakeDownloadManager> downloads = std::make_shared<FakeDownloadManager>(events);
};

TEST_F(CorvalineAppEventLoopTest, UnderTheTestRunnerTheMarkerFollowsLaunchingAndQuittingEndsTheLoop) {
    std::vector<std::string> output;
    CorvalineApp::Inputs smoke = inputs(makeSettings(), true);
    smoke.writeStandardOutput = [&output](std::string_view bytes) {
        output.emplace_back(bytes);
        desktop::CurrentApplication::terminate();
    };

    EXPECT_EQ(run(std::move(smoke)), 0) << "2: the loop was still running when the guard fired";
    EXPECT_THAT(output, ElementsAre("CORVALINE_COMPATIBILITY_SMOKE_READY\n"));
}

TEST_F(CorvalineAppEventLoopTest, ASecondStartIsAnsweredAndShownAndUnreadableSettingsAreReported) {
    const std::filesystem::path globalFile = temporary.directory() / (std::string(UserDefaults::globalDomain) + ".json");
    std::ofstream(globalFile) << "{\"NSAutomaticInlinePredictionEnabled\": ";
    std::shared_ptr<AppSettings> settings = makeSettings();
    settings->setHasCompletedOnboarding(true);
    ASSERT_EQ(settings->unreadableSettingsFilesKeptAside().size(), 1u);

    const auto locations = ApplicationInstance::Locations::in(temporary.directory() / "state", temporary.directory());
    ApplicationInstance::Claim claim = ApplicationInstance::claim(locations);
    ASSERT_NE(claim.instance, nullptr);
    int settingsWindowsMade = 0;
    CorvalineApp::Inputs started = inputs(settings, false);
    started.windowContents = [&settingsWindowsMade] {
        return ApplicationWindowPresenter::WindowContents{
            .onboarding = [](std::function<void()>) -> QWidget* { return new QLabel("onboarding"); },
            .settings = [&settingsWindowsMade](const std::shared_ptr<AppState>&, const std::shared_ptr<AppSettings>&)
                -> QWidget* {
                ++settingsWindowsMade;
                return new QLabel("settings");
            },
            .modelRecovery = [](const std::shared_ptr<ModelRecoveryCoordinator>&) -> QWidget* {
                return new QLabel("model");
            }};
    };
    desktop::SimulatedDesktop::shared().scriptAlertAnswer(0);

    // A second start while the loop runs; it ends the loop once it was answered.
    std::optional<ApplicationInstance::Claim> second;
    bool answered = false;
    QTimer asking;
    QObject::connect(&asking, &QTimer::timeout, [&] {
        if (!second) {
            second.emplace(ApplicationInstance::claim(locations));
            if (!second->request) return desktop::CurrentApplication::terminate();
        } else if (second->request->answered(0ms)) {
            answered = true;
            desktop::CurrentApplication::terminate();
        }
    });
    asking.start(10);

    EXPECT_EQ(run(std::move(started), claim.instance.get()), 0) << "2: the loop was still running when the guard fired";
    asking.stop();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->instance, nullptr);
    EXPECT_TRUE(answered);
    EXPECT_EQ(settingsWindowsMade, 1) << "the running one showed its settings";
    const auto alerts = desktop::SimulatedDesktop::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_THAT(alerts.front().alert.informativeText,
                HasSubstr(settings->unreadableSettingsFilesKeptAside().front().string()));
}

// A session ending sends SIGTERM, a closed terminal SIGHUP: either is the person's Quit, with its
// clean-up, status 0 and the last save of a change the disk refused earlier.
TEST_F(CorvalineAppEventLoopTest, SigtermAndSighupQuitNormallyAndSaveWhatCouldNotBeSaved) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        desktop::SimulatedDesktop::shared().reset();
        std::shared_ptr<AppSettings> settings = makeSettings();
        {
            DiskFullInjection full(1);
            settings->setAutocompletePaused(true);
        }
        ASSERT_TRUE(temporary.defaults()->writeFailure());
        desktop::SimulatedDesktop::shared().scriptAlertAnswer(0);

        QTimer::singleShot(0, [signal] { ASSERT_EQ(::raise(signal), 0); });
        EXPECT_EQ(run(inputs(settings, false)), 0) << "2: the loop was still running when the guard fired";
        const auto requests = desktop::SimulatedDesktop::shared().requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const desktop::SystemRequest& request) {
            return request.kind == desktop::SystemRequest::Kind::terminate;
        })) << "the application's own quit";
        EXPECT_EQ(desktop::SimulatedDesktop::shared().alerts().size(), 1u) << "the person was told meanwhile";
        EXPECT_EQ(temporary.defaults()->writeFailure(), std::nullopt);
        EXPECT_EQ(temporary.reopen()->flag(AppSettings::autocompletePausedKey), true);
        settings->setAutocompletePaused(false);
    }
}

}  // namespace
}  // namespace corvaline::testing
