#include "CorvalineApp/CorvalineAppMain.h"

#include <memory>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include "CorvalineApp/ApplicationCommandShortcuts.h"
#include "Platform/Desktop/MainExecutorEventLoopDriver.h"

namespace corvaline {

int runCorvalineApp(int argc, char** argv, CorvalineApp::Inputs inputs) {
    QApplication application(argc, argv);
    return runCorvalineAppEventLoop(std::move(inputs));
}

int runCorvalineAppEventLoop(CorvalineApp::Inputs inputs) {
    auto driver = desktop::MainExecutorEventLoopDriver::install();
    // A menu-bar application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    std::shared_ptr<CorvalineApp> app = CorvalineApp::make(std::move(inputs));
    std::weak_ptr<CorvalineApp> weakApp = app;
    auto shortcuts = ApplicationCommandShortcuts::install({
        .openSettings = [weakApp] {
            if (auto current = weakApp.lock()) current->openSettings();
        },
        .quit = [weakApp] {
            if (auto current = weakApp.lock()) current->quit();
        },
    });
    // Launching has finished once the loop takes its first turn.
    QTimer::singleShot(0, [weakApp] {
        if (auto current = weakApp.lock()) current->finishLaunching();
    });

    const int status = QCoreApplication::exec();
    shortcuts.reset();
    app.reset();
    return status;
}

}  // namespace corvaline
