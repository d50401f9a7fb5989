#pragma once

// The application's life on the toolkit's event loop: only one copy runs over a state (a second
// start asks it to show itself and ends), the loop drives the main executor, the graph is built,
// the keyboard commands, SIGTERM and SIGHUP (QuitSignals) and the second starts are watched,
// settings that could not be read or saved are reported, launching finishes on the loop's first
// turn, and quitting ends the loop once the orchestrator has cleaned up; the settings that could
// not be saved get a last try as it returns.
//
//     int main(int argc, char** argv) { return corvaline::runCorvalineApp(argc, argv); }

#include "CorvalineApp/ApplicationInstance.h"
#include "CorvalineApp/CorvalineApp.h"

namespace corvaline {

// Claims the state's instance (answering 0 at once when another copy runs), makes the toolkit's
// application object, then runs as below; answers the exit status.
int runCorvalineApp(int argc, char** argv, CorvalineApp::Inputs inputs = {});

// In a process whose toolkit application object exists: runs until quitting has ended the loop.
// The graph is gone when it returns; work still queued on the main executor stays queued. With
// `instance`, a second start's request shows the application (see reopenApplication).
int runCorvalineAppEventLoop(CorvalineApp::Inputs inputs, ApplicationInstance* instance = nullptr);

}  // namespace corvaline
