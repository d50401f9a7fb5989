#include "CorvalineApp/CorvalineAppRuntime.h"

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Pipeline/RuntimeTabCaptureGate.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

namespace corvaline {

CorvalineAppRuntime CorvalineAppRuntime::makeAdapters(const std::function<void(std::string_view)>& made) {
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
        .telemetry = {.autocomplete = ProductAnalyticsService::shared(),
                      .acceptedSuggestionUsage = AcceptedSuggestionUsageRecorder::shared()},
    };
    for (const SupportedApp& app : supportedApps()) {
        runtime.runtimeAdapters.push_back(app.makeRuntimeAdapter(app, runtimeInputs));
        made(runtime.runtimeAdapters.back()->runtimeAdapterID());
    }
    return runtime;
}

}  // namespace corvaline
