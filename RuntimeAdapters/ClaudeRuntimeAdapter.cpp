#include "RuntimeAdapters/ClaudeRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Pipelines/AgentChatPipelineSupport.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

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
    const NativeMacRuntimeAppValues values = appValues();
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    ClaudeNativeMacSurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = ClaudeNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                        executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<ClaudePipeline>(nullptr, std::make_shared<const ChatWritingAdapter>(), autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments<ClaudeSurfaceProductContract>(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.surfaceContracts(root, revisionId);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        [](const Runtime::Contracts& contracts) {
            return RuntimePipelineDiagnostics::merged(AgentChatPipelineSupport::productFields(contracts.product),
                                                      RuntimePipelineDiagnostics::surfaceFields(contracts.suggestionSurface));
        },
        processTarget);
    // Claude repeats a buffered Tab only on a surface read live after the refresh.
    arguments.bufferedTabRepeatAcceptancePolicy = NativeAppBufferedTabRepeatAcceptancePolicy::liveSurfaceAfterRefresh;
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

std::shared_ptr<ClaudeRuntimeAdapter> ClaudeRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<ClaudeRuntimeAdapter>(assemble(tabCaptureGate));
}

ClaudeRuntimeAdapter::ClaudeRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
