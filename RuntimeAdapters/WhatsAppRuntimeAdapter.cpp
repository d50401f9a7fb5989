#include "RuntimeAdapters/WhatsAppRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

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
    const NativeMacRuntimeAppValues values = appValues();
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    WhatsAppNativeMacSurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = WhatsAppNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<WhatsAppPipeline>(std::make_shared<const WhatsAppChatProductAdapter>(), std::make_shared<const ChatWritingAdapter>(), autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments<WhatsAppSurfaceProductContract>(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.surfaceContracts(root, revisionId);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        [](const Runtime::Contracts& contracts) {
            return RuntimePipelineDiagnostics::merged(WhatsAppPipelineDiagnostics::productFields(contracts.product),
                                                      RuntimePipelineDiagnostics::surfaceFields(contracts.suggestionSurface));
        },
        processTarget);
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

std::shared_ptr<WhatsAppRuntimeAdapter> WhatsAppRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<WhatsAppRuntimeAdapter>(assemble(tabCaptureGate));
}

WhatsAppRuntimeAdapter::WhatsAppRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
