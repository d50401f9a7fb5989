#pragma once

// What the orchestrator asks of the input side: the input controller, or a scripted one in tests.

#include <memory>
#include <string>

#include "Application/Runtime/InputGateway/InputStartPreflightReport.h"
#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

class AppState;
class InputController;

class OrchestratorInputControlling {
public:
    virtual ~OrchestratorInputControlling() = default;
    // Throws InputMonitorError when capture cannot start.
    virtual Async<void> start(InputStartPreflightReport initialState, std::shared_ptr<AppState> appState,
                              bool userPaused) = 0;
    virtual Async<void> stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void enterProcessImageChangedTerminalState(const std::string& source) = 0;

    static std::shared_ptr<OrchestratorInputControlling> over(std::shared_ptr<InputController> controller);
};

}  // namespace corvaline
