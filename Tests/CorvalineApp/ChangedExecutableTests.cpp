// The running application's executable on disk: what only touches its metadata leaves it
// running; a replacement stops input, says so, and quits once the person has read it.

#include "Tests/CorvalineApp/CorvalineAppTestSupport.h"

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Startup/StartupPreflight.h"
#include "Application/UI/Windowing/ReopenRequiredAlertPresenter.h"
#include "InputEvents/Implementation/InputEventAccessProbe.h"
#include "Platform/EventServices/ApplicationBundle.h"
#include "Platform/EventServices/FileEventSource.h"
#include "Platform/EventServices/SimulatedEventHost.h"

#include <gmock/gmock.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using eventservices::ApplicationBundle;
using eventservices::FileEventSource;

// The whole graph over its production event source, in a bundle of its own on disk whose
// watches deliver when the test says.
class ChangedExecutableTest : public CorvalineAppTest {
protected:
    ChangedExecutableTest() {
        std::string pattern = (fs::temp_directory_path() / "corvaline-app-image-XXXXXX").string();
        root = mkdtemp(pattern.data());
        executable = root / "CorvalineApp";
        std::ofstream(executable) << "build 1";
        ApplicationBundle::setMainForTesting(ApplicationBundle::forExecutable(executable.string()));
        FileEventSource::setManualDeliveryForTesting(true);
        FileEventSource::deliverPendingEvents();
    }
    ~ChangedExecutableTest() override {
        app.reset();
        while (desktop.answerAlert(std::nullopt)) {
        }
        executor.runUntilIdle();
        FileEventSource::deliverPendingEvents();
        FileEventSource::setManualDeliveryForTesting(false);
        eventservices::SimulatedEventHost::shared().reset();
        ApplicationBundle::setMainForTesting(std::nullopt);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Launched with everything the start road needs, and run until input runs. The preflight
    // probes the event tap for real; only the model cache is taken as present.
    void launchRunning() {
        settings->setHasCompletedOnboarding(true);
        downloads->filesPresent = true;
        desktop.setAccessibilityTrusted(true);
        launch(underTestRunner());
        app->parts().orchestrator.lock()->setPreflightEvaluator([] {
            return StartupPreflight::evaluate(
                [] { return true; }, [] { return true; },
                [] { return InputEventAccessProbe::evaluate(); },
                [] { return std::optional<std::string>(); });
        });
        app->windowPresenter()->onOnboardingCompleted()();
        settle();
        ASSERT_EQ(app->appState()->modeLabel().value(), "Suggestions Ready");
        ASSERT_TRUE(app->parts().inputController->isRunning());
    }

    // The watches hear what happened on disk, and the main thread reacts.
    void deliverFileEvents() {
        FileEventSource::deliverPendingEvents();
        settle();
    }

    size_t terminationRequests() const {
        size_t count = 0;
        for (const auto& request : desktop.requests()) count += request.kind == desktop::SystemRequest::Kind::terminate;
        return count;
    }

    fs::path root;
    fs::path executable;
};

TEST_F(ChangedExecutableTest, AChmodOrAHardLinkLeavesItRunningAndAReplacementSaysSoBeforeItQuits) {
    launchRunning();

    fs::permissions(executable, fs::status(executable).permissions());
    fs::permissions(executable, fs::perms::owner_exec, fs::perm_options::add);
    fs::create_hard_link(executable, root / "CorvalineApp.backup");
    deliverFileEvents();
    EXPECT_EQ(app->appState()->modeLabel().value(), "Suggestions Ready");
    EXPECT_TRUE(app->parts().inputController->isRunning());
    EXPECT_EQ(desktop.waitingAlertCount(), 0u);
    EXPECT_EQ(terminationRequests(), 0u);
    EXPECT_EQ(loopEnds, 0);

    // An update puts a new build in its place.
    std::ofstream(root / "CorvalineApp.next") << "build 2, a little longer";
    fs::rename(root / "CorvalineApp.next", executable);
    deliverFileEvents();
    EXPECT_EQ(app->appState()->modeLabel().value(), "Corvaline Changed on Disk — Reopen Required");
    EXPECT_FALSE(app->parts().inputController->isRunning()) << "input stopped at once";
    ASSERT_EQ(desktop.waitingAlertCount(), 1u);
    EXPECT_EQ(desktop.alerts().front().alert, ReopenRequiredAlertPresenter::alert());
    EXPECT_EQ(terminationRequests(), 0u) << "still up while the person reads it";
    EXPECT_EQ(loopEnds, 0);

    ASSERT_TRUE(desktop.answerAlert(0));
    settle();
    EXPECT_EQ(terminationRequests(), 1u);
    EXPECT_EQ(loopEnds, 1) << "the normal quit";
}

}  // namespace
}  // namespace corvaline::testing
