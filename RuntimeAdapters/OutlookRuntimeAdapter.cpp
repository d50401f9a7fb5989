#include "RuntimeAdapters/OutlookRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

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
    const NativeMacRuntimeAppValues values = appValues();
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    OutlookNativeMacSurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = OutlookNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<OutlookPipeline>(nullptr, std::make_shared<const EmailWritingAdapter>(), autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments<OutlookSurfaceProductContract>(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.surfaceContracts(root, revisionId);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        [](const Runtime::Contracts& contracts) {
            return RuntimePipelineDiagnostics::merged(OutlookPipelineDiagnostics::productFields(contracts.product),
                                                      RuntimePipelineDiagnostics::surfaceFields(contracts.suggestionSurface));
        },
        processTarget);
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

std::shared_ptr<OutlookRuntimeAdapter> OutlookRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<OutlookRuntimeAdapter>(assemble(tabCaptureGate));
}

OutlookRuntimeAdapter::OutlookRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
