#pragma once

// The toolkit's event loop as the driver of the main executor: once installed, work posted to
// the main run loop (from any thread) queues a drain on the toolkit's loop, and a timer is armed
// for the earliest delayed job. Nothing else runs a loop of its own.
//
//     QApplication application(argc, argv);
//     auto driver = MainExecutorEventLoopDriver::install();
//     application.exec();
//
// Needs the toolkit's application object. Install and destroy on the main thread; at most one
// driver at a time. Destroying it removes the wake handler; jobs then wait in the run loop.

#include <memory>

namespace corvaline::desktop {

class MainExecutorEventLoopDriver final {
public:
    static std::unique_ptr<MainExecutorEventLoopDriver> install();
    ~MainExecutorEventLoopDriver();
    MainExecutorEventLoopDriver(const MainExecutorEventLoopDriver&) = delete;
    MainExecutorEventLoopDriver& operator=(const MainExecutorEventLoopDriver&) = delete;

    struct State;

private:
    explicit MainExecutorEventLoopDriver(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace corvaline::desktop
