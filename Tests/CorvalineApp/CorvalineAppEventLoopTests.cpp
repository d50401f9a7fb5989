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
#include "Tests/Application/Runtime/Orchestrator/OrchestratorTestSupport.h"
#include "Tests/Application/UI/Settings/SettingsTestSupport.h"

#include <gmock/gmock.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;

TEST(CorvalineAppEventLoopTest, UnderTheTestRunnerTheMarkerFollowsLaunchingAndQuittingEndsTheLoop) {
    desktop::SimulatedDesktop::shared().reset();
    auto previousEngine = InferenceEngine::replaceSharedForTesting(nullptr);
    TemporaryUserDefaults temporary;
    auto driver = std::make_shared<RecordingUpdateDriver>();
    auto updates = std::make_shared<UpdateManager>(driver, temporary.defaults(), [] { return Clock::now(); });
    auto settings = AppSettings::make(AppSettings::Dependencies{
        .defaults = temporary.defaults(),
        .globalPreferences = UserDefaults::open(UserDefaults::globalDomain, temporary.directory()),
        .loginItem = std::make_shared<ScriptedLoginItem>(),
        .updateManager = updates,
        .setAnalyticsEnabled = [](bool) {},
        .apiBaseURL = "https://api.example.test",
    });
    Events events;
    auto downloads = std::make_shared<FakeDownloadManager>(events);
    std::vector<std::string> output;

    CorvalineApp::Inputs inputs;
    inputs.environment = CorvalineAppEnvironment{.variables = {{"XCTestBundlePath", "/tmp/CorvalineTests.xctest"},
                                                               {"CORVALINE_COMPATIBILITY_SMOKE", "1"}}};
    inputs.makeModelEngine = [] { return InferenceEngine::make(ScriptedInferenceBackend::make()); };
    inputs.settings = [settings] { return settings; };
    inputs.updateManager = updates;
    inputs.productivityStats =
        std::make_shared<ProductivityStatsStore>(temporary.defaults(), ProductivityStatsStore::defaultCalendar());
    inputs.orchestratorServices = [downloads] {
        return CorvalineOrchestrator::Services{.modelDownloadManager = downloads,
                                                .authorizeBackendIdentityAccess = nullptr,
                                                .startProductAnalytics = [] {},
                                                .startUpdateManager = [](std::weak_ptr<MonthlyUpdateReminderPresenting>) {}};
    };
    inputs.inputEventAccessProbe = [] { return InputEventAccessProbeReport::available(); };
    inputs.writeStandardOutput = [&output](std::string_view bytes) {
        output.emplace_back(bytes);
        desktop::CurrentApplication::terminate();
    };

    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(30'000);
    const int status = runCorvalineAppEventLoop(std::move(inputs));
    guard.stop();

    EXPECT_EQ(status, 0) << "2: the loop was still running when the guard fired";
    EXPECT_THAT(output, ElementsAre("CORVALINE_COMPATIBILITY_SMOKE_READY\n"));

    InferenceEngine::replaceSharedForTesting(previousEngine);
    ApplicationModelEngine::resetSelectionForTesting();
    desktop::SimulatedDesktop::shared().reset();
}

}  // namespace
}  // namespace corvaline::testing
