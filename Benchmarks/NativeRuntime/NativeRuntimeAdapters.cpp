#include "Benchmarks/NativeRuntime/NativeRuntimes.h"
#include "Benchmarks/BenchmarkRuntime.h"

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Telemetry/RuntimeTelemetry.h"
#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacAppRuntimeParts.h"
#include "Application/Runtime/ProductPipelines/WritingAutocompleteRuntimePipeline.h"
#include "Apps/Notes/NotesApp.h"

namespace corvaline::benchmarks::native_runtime {

namespace {

// A row that runs on the generic native runtime, as the application's table builds it.
std::shared_ptr<RuntimeAdapter> genericRuntime(std::string_view appID, const AppRuntimeInputs& inputs) {
    return NativeMacAppRuntimeParts::runtimeAdapter(supportedApp(appID), inputs);
}

}  // namespace

BenchmarkRuntimes nativeAppRuntimes(const std::shared_ptr<RuntimeTabCaptureGate>& gate, const RuntimeTelemetry& telemetry) {
    const AppRuntimeInputs inputs{.tabCaptureGate = gate, .telemetry = telemetry};
    auto slack = std::static_pointer_cast<NativeAppRuntimeAdapter>(genericRuntime("slack", inputs));
    return BenchmarkRuntimes{.adapters = {slack, genericRuntime("teams", inputs), genericRuntime("messages", inputs),
                                          NotesApp::runtimeAdapter(supportedApp("notes"), inputs),
                                          genericRuntime("outlook", inputs), genericRuntime("whatsapp", inputs)},
                             .timedAutocomplete = slack->pipeline()->autocomplete()};
}

}  // namespace corvaline::benchmarks::native_runtime
