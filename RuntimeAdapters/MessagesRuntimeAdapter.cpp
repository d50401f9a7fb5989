#include "RuntimeAdapters/MessagesRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "RuntimeAdapters/NativeMacRuntimeAssembly.h"

namespace corvaline {

NativeMacRuntimeAppValues MessagesRuntimeAdapter::appValues() {
    return NativeMacRuntimeAppValues{
        .runtimeAdapterID = std::string(runtimeAdapterIdentifier),
        .appBundleId = std::string(MessagesAppIdentity::bundleId),
        .diagnosticNamespace = "messages",
        .activatesChromiumAccessibility = false,
        .refreshDelayNanoseconds = 0,
    };
}

MessagesRuntimeAdapter::Assembly MessagesRuntimeAdapter::assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return assembleNativeMacRuntime<MessagesRuntimeAdapter, MessagesSurfaceProductContract, MessagesNativeMacSurfaceAdapter,
                                    MessagesNativeMacOutputExecutor, MessagesPipeline, ChatWritingAdapter, MessagesPipelineDiagnostics>(
        appValues(), tabCaptureGate, std::make_shared<const MessagesChatProductAdapter>());
}

std::shared_ptr<MessagesRuntimeAdapter> MessagesRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<MessagesRuntimeAdapter>(assemble(tabCaptureGate));
}

MessagesRuntimeAdapter::MessagesRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
