#include "CorvalineApp/CorvalineAppMain.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "Application/Services/Settings/AppSettings.h"
#include "CorvalineApp/ApplicationCommandShortcuts.h"
#include "CorvalineApp/ApplicationReopen.h"
#include "CorvalineApp/QuitSignals.h"
#include "CorvalineApp/UnreadableSettingsNotice.h"
#include "CorvalineApp/UnsavedSettingsNotice.h"
#include "Platform/Desktop/MainExecutorEventLoopDriver.h"
#include "Platform/Desktop/ToolkitEventLoop.h"

namespace corvaline {

int runCorvalineApp(int argc, char** argv, CorvalineApp::Inputs inputs) {
    // Before anything is read: a second start over the same state only asks the running one to
    // show itself.
    auto say = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); };
    std::unique_ptr<ApplicationInstance> instance =
        ApplicationInstance::claimOrAskToShow(ApplicationInstance::Locations::standard(), {}, say);
    if (!instance) return 0;
    desktop::ToolkitApplication application(argc, argv);
    return runCorvalineAppEventLoop(std::move(inputs), instance.get());
}

int runCorvalineAppEventLoop(CorvalineApp::Inputs inputs, ApplicationInstance* instance) {
    auto driver = desktop::MainExecutorEventLoopDriver::install();
    // A menu-bar application keeps running with no window open.
    desktop::ToolkitEventLoop::keepRunningWithoutWindows();

    std::shared_ptr<CorvalineApp> app = CorvalineApp::make(std::move(inputs));
    std::weak_ptr<CorvalineApp> weakApp = app;
    auto shortcuts = ApplicationCommandShortcuts::install({
        .openSettings = [weakApp] {
            if (auto current = weakApp.lock()) current->openSettings(); },
        .quit = [weakApp] {
            if (auto current = weakApp.lock()) current->quit(); },
    });
    desktop::Observation showRequests;
    if (instance != nullptr && instance->listeningDescriptor() >= 0) {
        showRequests = desktop::ToolkitEventLoop::watchReadable(instance->listeningDescriptor(), [instance, weakApp] {
            if (instance->answerShowRequests() == 0) return;
            if (auto current = weakApp.lock()) reopenApplication(*current);
        });
    }
    // A session's end (SIGTERM at logout) or the terminal's (SIGHUP) quits as the Quit command does.
    std::optional<QuitSignals> quitSignals(std::in_place, [weakApp] {
        if (auto current = weakApp.lock()) current->quit();
    });
    noticeUnreadableSettings(*app->parts().settings);
    // Told too of a write that failed while the graph was built.
    std::optional<UnsavedSettingsNotice> unsavedSettings(std::in_place, app->parts().settings->settingsDomains());
    // Launching has finished once the loop takes its first turn.
    desktop::ToolkitEventLoop::onNextTurn([weakApp] {
        if (auto current = weakApp.lock()) current->finishLaunching();
    });

    const int status = desktop::ToolkitEventLoop::run();
    showRequests.cancel();
    // A change that could not be saved gets a last try; the disk may have room again.
    for (const auto& domain : app->parts().settings->settingsDomains()) {
        if (domain) domain->synchronize();
    }
    unsavedSettings.reset();
    shortcuts.reset();
    app.reset();
    quitSignals.reset();
    return status;
}

}  // namespace corvaline
