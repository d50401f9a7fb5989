#include "RuntimeAdapters/TeamsRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "RuntimeAdapters/NativeMacRuntimeAssembly.h"

namespace corvaline {

NativeMacRuntimeAppValues TeamsRuntimeAdapter::appValues() {
    return NativeMacRuntimeAppValues{
        .runtimeAdapterID = std::string(runtimeAdapterIdentifier),
        .appBundleId = std::string(TeamsAppIdentity::bundleId),
        .diagnosticNamespace = "teams",
        .activatesChromiumAccessibility = true,
        .refreshDelayNanoseconds = 0,
    };
}

TeamsRuntimeAdapter::Assembly TeamsRuntimeAdapter::assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return assembleNativeMacRuntime<TeamsRuntimeAdapter, TeamsSurfaceProductContract, TeamsNativeMacSurfaceAdapter,
                                    TeamsNativeMacOutputExecutor, TeamsPipeline, ChatWritingAdapter, TeamsPipelineDiagnostics>(
        appValues(), tabCaptureGate, std::make_shared<const TeamsChatProductAdapter>());
}

std::shared_ptr<TeamsRuntimeAdapter> TeamsRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<TeamsRuntimeAdapter>(assemble(tabCaptureGate));
}

TeamsRuntimeAdapter::TeamsRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
