#pragma once

// The keystroke runtime of the application's graph, steps 3 to 8 of CorvalineApp's build: the
// one Tab capture gate, the OpenAI desktop route resolver, one runtime adapter for each row of
// the supported-app table, the router over them, the event source and the input controller,
// which tells of a changed executable through the reopen alert.
// The runtime's headers compile here, the application's services and windows in CorvalineApp.cpp.

#include "InputEvents/Models/InputEventAccessProbeReport.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace corvaline {

class InputController;
class KeystrokeEventSource;
class OpenAIDesktopRuntimeRouteResolver;
class RuntimeAdapter;
class RuntimePipelineRouter;
class RuntimeTabCaptureGate;

struct CorvalineAppRuntime {
    struct Inputs {
        // The event source under the input controller; absent: InputMonitor().
        std::function<std::shared_ptr<KeystrokeEventSource>()> makeInputMonitor;
        // The input controller's event-access probe; absent: InputEventAccessProbe::evaluate().
        std::function<InputEventAccessProbeReport()> inputEventAccessProbe;
        // Told the name of each object as it is made, in order.
        std::function<void(std::string_view)> made;
    };

    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate;
    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver;
    std::vector<std::shared_ptr<RuntimeAdapter>> runtimeAdapters;
    std::shared_ptr<RuntimePipelineRouter> router;
    std::shared_ptr<KeystrokeEventSource> inputMonitor;
    std::shared_ptr<InputController> inputController;

    // The adapters report to the product analytics service and the usage recorder.
    static CorvalineAppRuntime build(Inputs inputs);
};

}  // namespace corvaline
