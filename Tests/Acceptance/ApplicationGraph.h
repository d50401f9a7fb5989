#pragma once

// What the tests look at of the application the entry built, its objects named only by
// declaration: AcceptanceDesk.h brings in their headers.

#include <memory>
#include <string_view>
#include <vector>

namespace corvaline {
class AppState;
class CorvalineApp;
class InputController;
class RuntimeAdapter;
class RuntimeTabCaptureGate;
}  // namespace corvaline

namespace corvaline::acceptance {

struct ApplicationGraph {
    std::shared_ptr<CorvalineApp> app;
    std::shared_ptr<AppState> appState;
    std::shared_ptr<RuntimeTabCaptureGate> gate;
    std::vector<std::shared_ptr<RuntimeAdapter>> adapters;
    std::shared_ptr<InputController> inputController;

    std::shared_ptr<RuntimeAdapter> adapter(std::string_view runtimeAdapterID) const;
};

}  // namespace corvaline::acceptance
