#include "Application/Runtime/OrchestratorInputControlling.h"

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/UI/State/AppState.h"

namespace corvaline {

namespace {

class ControllerInput final : public OrchestratorInputControlling {
public:
    explicit ControllerInput(std::shared_ptr<InputController> controller) : controller_(std::move(controller)) {}

    Async<void> start(InputStartPreflightReport initialState, std::shared_ptr<AppState> appState, bool userPaused) override {
        co_await controller_->start(std::move(initialState), std::move(appState), userPaused);
    }
    Async<void> stop() override { co_await controller_->stop(); }
    void pause() override { controller_->pause(); }
    void resume() override { controller_->resume(); }
    void enterProcessImageChangedTerminalState(const std::string& source) override {
        controller_->enterProcessImageChangedTerminalState(source);
    }

private:
    std::shared_ptr<InputController> controller_;
};

}  // namespace

std::shared_ptr<OrchestratorInputControlling> OrchestratorInputControlling::over(std::shared_ptr<InputController> controller) {
    return std::make_shared<ControllerInput>(std::move(controller));
}

}  // namespace corvaline
