#include "RuntimeAdapters/MessagesRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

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
    const NativeMacRuntimeAppValues values = appValues();
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    MessagesNativeMacSurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = MessagesNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<MessagesPipeline>(std::make_shared<const MessagesChatProductAdapter>(), std::make_shared<const ChatWritingAdapter>(), autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments<MessagesSurfaceProductContract>(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.surfaceContracts(root, revisionId);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        [](const Runtime::Contracts& contracts) {
            return RuntimePipelineDiagnostics::merged(MessagesPipelineDiagnostics::productFields(contracts.product),
                                                      RuntimePipelineDiagnostics::surfaceFields(contracts.suggestionSurface));
        },
        processTarget);
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

std::shared_ptr<MessagesRuntimeAdapter> MessagesRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<MessagesRuntimeAdapter>(assemble(tabCaptureGate));
}

MessagesRuntimeAdapter::MessagesRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
