#include "Benchmarks/NativeRuntime/NativeRuntimes.h"
#include "Benchmarks/BenchmarkRuntime.h"

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Telemetry/RuntimeTelemetry.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

namespace corvaline::benchmarks::native_runtime {

namespace {

// A row that runs on the generic native runtime, as the application's table builds it.
std::shared_ptr<RuntimeAdapter> genericRuntime(std::string_view appID, const AppRuntimeInputs& inputs) {
    return NativeMacRuntimeSupport::runtimeAdapter(supportedApp(appID), inputs);
}

}  // namespace

BenchmarkRuntimes nativeAppRuntimes(const std::shared_ptr<RuntimeTabCaptureGate>& gate, const RuntimeTelemetry& telemetry) {
    const AppRuntimeInputs inputs{.tabCaptureGate = gate, .telemetry = telemetry};
    auto slack = NativeMacRuntimeSupport::assemble(supportedApp("slack"), inputs);
    auto timedAutocomplete = slack.engine;
    return BenchmarkRuntimes{.adapters = {NativeAppRuntimeAdapter::make(std::move(slack.arguments)),
                                          genericRuntime("teams", inputs), genericRuntime("messages", inputs),
                                          genericRuntime("notes", inputs), genericRuntime("outlook", inputs),
                                          genericRuntime("whatsapp", inputs)},
                             .timedAutocomplete = std::move(timedAutocomplete)};
}

}  // namespace corvaline::benchmarks::native_runtime
