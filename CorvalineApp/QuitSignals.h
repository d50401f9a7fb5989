#pragma once

// SIGTERM (what a session sends its applications as the person logs out, and a service manager
// when it stops one) and SIGHUP (the terminal the application was started from went away) quit
// the application the way its Quit command does: the orchestrator cleans up, the settings get
// their last save and the process ends with status 0. Without this either signal would end the
// process on the spot and lose every change that could not be written yet.
//
//     QuitSignals signals([weakApp] { if (auto app = weakApp.lock()) app->quit(); });
//
// The handler itself only writes the signal's number to a pipe (nothing else is safe in a signal
// handler); the event loop reads the pipe on the main thread and calls `quit`, once: a later
// signal finds the quit under way. While the value lives these signals are handled so; the
// dispositions before it come back when it goes. One at a time per process; main thread.

#include <functional>

#include "Platform/Desktop/Observation.h"

namespace corvaline {

class QuitSignals final {
public:
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether the handlers are installed (the pipe could be made).
    bool isInstalled() const { return installed_; }

private:
    void readSignals();

    std::function<void()> quit_;
    bool installed_ = false;
    bool quitting_ = false;
    desktop::Observation watch_;
};

}  // namespace corvaline
