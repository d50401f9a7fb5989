#include "CorvalineApp/CorvalineAppRuntime.h"

#include <utility>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/Services/Productivity/ApplicationRuntimeTelemetry.h"
#include "Application/UI/Windowing/ReopenRequiredAlertPresenter.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"
#include "InputEvents/Implementation/InputEventAccessProbe.h"
#include "InputEvents/Implementation/InputMonitor.h"

namespace corvaline {

CorvalineAppRuntime CorvalineAppRuntime::build(Inputs inputs) {
    const std::function<void(std::string_view)> made = [&inputs](std::string_view name) {
        if (inputs.made) inputs.made(name);
    };
    CorvalineAppRuntime runtime;

    // 3, 4. The one Tab capture gate and the OpenAI desktop route resolver.
    runtime.tabCaptureGate = RuntimeTabCaptureGate::make();
    made("RuntimeTabCaptureGate");
    runtime.routeResolver = std::make_shared<OpenAIDesktopRuntimeRouteResolver>();
    made("OpenAIDesktopRuntimeRouteResolver");

    // 5. The runtime adapters: one for each row of the supported-app table, in its order.
    const AppRuntimeInputs runtimeInputs{
        .tabCaptureGate = runtime.tabCaptureGate,
        .routeResolver = runtime.routeResolver,
        .telemetry = applicationRuntimeTelemetry(),
    };
    for (const SupportedApp& app : supportedApps()) {
        runtime.runtimeAdapters.push_back(NativeMacRuntimeSupport::runtimeAdapter(app, runtimeInputs));
        made(runtime.runtimeAdapters.back()->runtimeAdapterID());
    }

    // 6-8. The router, the event source and the input controller.
    runtime.router = std::make_shared<RuntimePipelineRouter>(runtime.runtimeAdapters, runtime.tabCaptureGate);
    made("RuntimePipelineRouter");
    runtime.inputMonitor = inputs.makeInputMonitor ? inputs.makeInputMonitor() : std::make_shared<InputMonitor>();
    made("InputMonitor");
    InputController::InputEventAccessProbeFunction probe = std::move(inputs.inputEventAccessProbe);
    if (!probe) probe = [] { return InputEventAccessProbe::evaluate(); };
    runtime.inputController =
        InputController::make(runtime.inputMonitor, runtime.router, runtime.tabCaptureGate, std::move(probe));
    // A changed executable ends the application only once the person has been told.
    runtime.inputController->setReopenRequiredPresenter(std::make_shared<ReopenRequiredAlertPresenter>());
    made("InputController");
    return runtime;
}

}  // namespace corvaline
