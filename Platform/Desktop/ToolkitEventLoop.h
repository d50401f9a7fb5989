#pragma once

// The toolkit's application object and its event loop, as the application's entry meets them:
// the entry makes the object, runs the loop and ends it without seeing the toolkit's own types.
//
//     ToolkitApplication application(argc, argv);
//     auto driver = MainExecutorEventLoopDriver::install();
//     ToolkitEventLoop::keepRunningWithoutWindows();
//     return ToolkitEventLoop::run();
//
// Everything here runs on the main thread.

#include "Platform/Desktop/Observation.h"

#include <functional>
#include <memory>

namespace corvaline::desktop {

// The process's one toolkit application object, made over its command line. `argc` and `argv`
// must outlive it.
class ToolkitApplication final {
public:
    ToolkitApplication(int& argc, char** argv);
    ~ToolkitApplication();
    ToolkitApplication(const ToolkitApplication&) = delete;
    ToolkitApplication& operator=(const ToolkitApplication&) = delete;

    struct Object;

private:
    std::unique_ptr<Object> object_;
};

// The loop of the process's toolkit application object, which must exist.
class ToolkitEventLoop final {
public:
    ToolkitEventLoop() = delete;

    // Closing the last window leaves the loop running: a menu-bar application runs with none open.
    static void keepRunningWithoutWindows();
    // Runs the loop until end() is called; answers the status given to it.
    static int run();
    // Ends the running loop, which answers `status`.
    static void end(int status);
    // Runs `action` on the loop's next turn.
    static void onNextTurn(std::function<void()> action);
    // Calls `onReadable` on the loop each time the descriptor has data to read, while the
    // observation lasts.
    static Observation watchReadable(int descriptor, std::function<void()> onReadable);
};

}  // namespace corvaline::desktop
