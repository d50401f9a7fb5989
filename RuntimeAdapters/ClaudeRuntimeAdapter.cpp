#include "RuntimeAdapters/ClaudeRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/AgentChatPipelineSupport.h"
#include "RuntimeAdapters/NativeMacRuntimeAssembly.h"

namespace corvaline {

NativeMacRuntimeAppValues ClaudeRuntimeAdapter::appValues() {
    return NativeMacRuntimeAppValues{
        .runtimeAdapterID = std::string(runtimeAdapterIdentifier),
        .appBundleId = std::string(ClaudeAppIdentity::bundleId),
        .diagnosticNamespace = "claude",
        .activatesChromiumAccessibility = true,
        .refreshDelayNanoseconds = 0,
    };
}

ClaudeRuntimeAdapter::Assembly ClaudeRuntimeAdapter::assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    Assembly assembly = assembleNativeMacRuntime<ClaudeRuntimeAdapter, ClaudeSurfaceProductContract, ClaudeNativeMacSurfaceAdapter,
                                      ClaudeNativeMacOutputExecutor, ClaudePipeline, ChatWritingAdapter, AgentChatPipelineSupport>(
        appValues(), tabCaptureGate, nullptr);
    // Claude repeats a buffered Tab only on a surface read live after the refresh.
    assembly.arguments.bufferedTabRepeatAcceptancePolicy = NativeAppBufferedTabRepeatAcceptancePolicy::liveSurfaceAfterRefresh;
    return assembly;
}

std::shared_ptr<ClaudeRuntimeAdapter> ClaudeRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<ClaudeRuntimeAdapter>(assemble(tabCaptureGate));
}

ClaudeRuntimeAdapter::ClaudeRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
