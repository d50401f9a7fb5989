#include "RuntimeAdapters/OutlookRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "RuntimeAdapters/NativeMacRuntimeAssembly.h"

namespace corvaline {

NativeMacRuntimeAppValues OutlookRuntimeAdapter::appValues() {
    return NativeMacRuntimeAppValues{
        .runtimeAdapterID = std::string(runtimeAdapterIdentifier),
        .appBundleId = std::string(OutlookAppIdentity::bundleId),
        .diagnosticNamespace = "outlook",
        .activatesChromiumAccessibility = false,
        .refreshDelayNanoseconds = 0,
    };
}

OutlookRuntimeAdapter::Assembly OutlookRuntimeAdapter::assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return assembleNativeMacRuntime<OutlookRuntimeAdapter, OutlookSurfaceProductContract, OutlookNativeMacSurfaceAdapter,
                                      OutlookNativeMacOutputExecutor, OutlookPipeline, EmailWritingAdapter, OutlookPipelineDiagnostics>(
        appValues(), tabCaptureGate, nullptr);
}

std::shared_ptr<OutlookRuntimeAdapter> OutlookRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<OutlookRuntimeAdapter>(assemble(tabCaptureGate));
}

OutlookRuntimeAdapter::OutlookRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
