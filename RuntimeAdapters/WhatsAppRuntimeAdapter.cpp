#include "RuntimeAdapters/WhatsAppRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "RuntimeAdapters/NativeMacRuntimeAssembly.h"

namespace corvaline {

NativeMacRuntimeAppValues WhatsAppRuntimeAdapter::appValues() {
    return NativeMacRuntimeAppValues{
        .runtimeAdapterID = std::string(runtimeAdapterIdentifier),
        .appBundleId = std::string(WhatsAppAppIdentity::bundleId),
        .diagnosticNamespace = "whatsapp",
        .activatesChromiumAccessibility = false,
        .refreshDelayNanoseconds = 0,
    };
}

WhatsAppRuntimeAdapter::Assembly WhatsAppRuntimeAdapter::assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return assembleNativeMacRuntime<WhatsAppRuntimeAdapter, WhatsAppSurfaceProductContract, WhatsAppNativeMacSurfaceAdapter,
                                    WhatsAppNativeMacOutputExecutor, WhatsAppPipeline, ChatWritingAdapter, WhatsAppPipelineDiagnostics>(
        appValues(), tabCaptureGate, std::make_shared<const WhatsAppChatProductAdapter>());
}

std::shared_ptr<WhatsAppRuntimeAdapter> WhatsAppRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<WhatsAppRuntimeAdapter>(assemble(tabCaptureGate));
}

WhatsAppRuntimeAdapter::WhatsAppRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
