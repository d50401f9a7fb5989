#include "Benchmarks/GoogleDocsRuntime/GoogleDocsRuntimes.h"
#include "Benchmarks/BenchmarkRuntime.h"

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Telemetry/RuntimeTelemetry.h"

namespace corvaline::benchmarks::docs_runtime {

BenchmarkRuntimes docsRuntimes(const std::shared_ptr<RuntimeTabCaptureGate>& gate, const RuntimeTelemetry& telemetry) {
    const AppRuntimeInputs inputs{.tabCaptureGate = gate, .telemetry = telemetry};
    auto chrome = NativeMacRuntimeSupport::assemble(supportedApp("google-docs-chrome"), inputs);
    auto timedAutocomplete = chrome.engine;
    return BenchmarkRuntimes{.adapters = {NativeAppRuntimeAdapter::make(std::move(chrome.arguments)),
                                          NativeMacRuntimeSupport::runtimeAdapter(supportedApp("google-docs-safari"), inputs)},
                             .timedAutocomplete = std::move(timedAutocomplete)};
}

}  // namespace corvaline::benchmarks::docs_runtime
