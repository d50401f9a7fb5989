// The keystroke road's input: the input monitor and its tap, and the input controller over the
// router's part.

#include "Tests/EndToEnd/KeystrokeRoadWorldParts.h"

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/UI/State/AppState.h"
#include "InputEvents/Implementation/EventPostAuthorizationState.h"
#include "InputEvents/Implementation/InputMonitor.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvaline::keystroke_road {
namespace {

// Posting events is allowed and trusted, for every app.
std::shared_ptr<EventPostAuthorizationState> authorizedPosting() {
    return std::make_shared<EventPostAuthorizationState>([] { return true; }, [] { return true; }, std::vector<std::string>{});
}

}  // namespace

void wireInputMonitor(KeystrokeRoadStack& stack) {
    stack.eventPostAuthorization = authorizedPosting();
    stack.monitor = std::make_shared<InputMonitor>(stack.eventPostAuthorization);
    stack.appState = std::make_shared<AppState>();
}

void wireInputController(KeystrokeRoadStack& stack, std::shared_ptr<RuntimeInputEventHandling> handling) {
    stack.controller =
        InputController::make(stack.monitor, std::move(handling), stack.gate, [] { return InputEventAccessProbeReport{}; });
}

Async<void> KeystrokeRoadStack::start() {
    return controller->start(InputStartPreflightReport{.frontmostBundleId = std::string(kBundle)}, appState, false);
}

Async<void> KeystrokeRoadStack::stop() { return controller->stop(); }

}  // namespace corvaline::keystroke_road
