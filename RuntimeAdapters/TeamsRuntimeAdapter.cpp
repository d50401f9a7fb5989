#include "RuntimeAdapters/TeamsRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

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
    const NativeMacRuntimeAppValues values = appValues();
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    TeamsNativeMacSurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = TeamsNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<TeamsPipeline>(std::make_shared<const TeamsChatProductAdapter>(), std::make_shared<const ChatWritingAdapter>(), autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments<TeamsSurfaceProductContract>(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.surfaceContracts(root, revisionId);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        [](const Runtime::Contracts& contracts) {
            return RuntimePipelineDiagnostics::merged(TeamsPipelineDiagnostics::productFields(contracts.product),
                                                      RuntimePipelineDiagnostics::surfaceFields(contracts.suggestionSurface));
        },
        processTarget);
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

std::shared_ptr<TeamsRuntimeAdapter> TeamsRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<TeamsRuntimeAdapter>(assemble(tabCaptureGate));
}

TeamsRuntimeAdapter::TeamsRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
