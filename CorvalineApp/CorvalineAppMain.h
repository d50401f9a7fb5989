#pragma once

// The application's life on the toolkit's event loop: the loop drives the main executor, the
// graph is built, the keyboard commands are watched, launching finishes on the loop's first turn,
// and quitting ends the loop once the orchestrator has cleaned up.
//
//     int main(int argc, char** argv) { return corvaline::runCorvalineApp(argc, argv); }

#include "CorvalineApp/CorvalineApp.h"

namespace corvaline {

// Makes the toolkit's application object, then runs as below; answers the exit status.
int runCorvalineApp(int argc, char** argv, CorvalineApp::Inputs inputs = {});

// In a process whose toolkit application object exists: runs until quitting has ended the loop.
// The graph is gone when it returns; work still queued on the main executor stays queued.
int runCorvalineAppEventLoop(CorvalineApp::Inputs inputs);

}  // namespace corvaline
