#pragma once

// What the desk's sources call of one another. Each source compiles one heavy part of the
// application's headers: AcceptanceDesk.cpp the simulated desktop and its input system,
// AcceptanceDesk+Start.cpp the entry, AcceptanceDesk+Home.cpp the settings, the model release and
// the engine; all of them in one compile would peak far above the others. The off-main reads the
// desk waits for compile in OffMainReads.cpp. The desk's class stays out of this header, so that AcceptanceDesk+Start.cpp
// compiles the entry's header without the desk's.

#include "Tests/Acceptance/ApplicationGraph.h"

#include <memory>

namespace corvaline {
class InferenceBackend;
class InferenceEngine;
class TestExecutor;
}  // namespace corvaline

namespace corvaline::acceptance::desk {

// AcceptanceDesk+Home.cpp

// Makes the XDG tree of the test process once: onboarding completed, the model release
// installed and verified.
void prepareHome(TestExecutor& executor);
// Makes the engine over `backend` the shared one; answers the engine it replaced.
std::shared_ptr<InferenceEngine> installEngine(std::shared_ptr<InferenceBackend> backend);
// Puts `previous` back as the shared engine and forgets what the desk's graph chose and prepared.
void restoreEngine(std::shared_ptr<InferenceEngine> previous);
// Detaches the usage recorder from the graph's app state.
void detachUsageRecorder();

// AcceptanceDesk+Start.cpp

// Builds the graph with the entry's own function, over the shared engine, and finishes its
// launch, which starts the road.
ApplicationGraph launchApplication();
bool inputRuns(const ApplicationGraph& graph);
// Stops the graph's input controller, when it runs, on virtual time.
void stopInput(TestExecutor& executor, const ApplicationGraph& graph);

}  // namespace corvaline::acceptance::desk
