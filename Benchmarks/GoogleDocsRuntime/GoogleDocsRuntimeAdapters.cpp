#include "Benchmarks/GoogleDocsRuntime/GoogleDocsRuntimes.h"
#include "Benchmarks/BenchmarkRuntime.h"

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/AutocompletePipeline.h"
#include "Application/Runtime/Telemetry/RuntimeTelemetry.h"
#include "Apps/GoogleDocs/Runtime/Chrome/GoogleDocsChromeRuntimeAdapter.h"
#include "Apps/GoogleDocs/Runtime/Safari/GoogleDocsSafariRuntimeAdapter.h"

namespace corvaline::benchmarks::docs_runtime {

namespace {

// The generic runtime a browser's Docs coordinator runs.
std::shared_ptr<NativeAppRuntimeAdapter> runtimeOf(const GoogleDocsRuntimeCoordinator& coordinator) {
    return coordinator.runtime();
}

}  // namespace

BenchmarkRuntimes docsRuntimes(const std::shared_ptr<RuntimeTabCaptureGate>& gate, const RuntimeTelemetry& telemetry) {
    auto chrome = GoogleDocsChromeRuntimeAdapter::live(gate, telemetry);
    auto timedAutocomplete = std::dynamic_pointer_cast<AutocompletePipeline>(runtimeOf(*chrome)->engine());
    return BenchmarkRuntimes{.adapters = {chrome, GoogleDocsSafariRuntimeAdapter::live(gate, telemetry)},
                             .timedAutocomplete = std::move(timedAutocomplete)};
}

}  // namespace corvaline::benchmarks::docs_runtime
