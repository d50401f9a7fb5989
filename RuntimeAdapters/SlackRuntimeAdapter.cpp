#include "RuntimeAdapters/SlackRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

RuntimeProductRead::Fields productFields(const SlackSurfaceProductContract& product, const SuggestionSurfaceState& surface) {
    return SlackPipelineDiagnostics::productSurfaceHandoffFields(product, surface);
}

}  // namespace

NativeMacRuntimeAppValues SlackRuntimeAdapter::appValues() {
    return NativeMacRuntimeAppValues{
        .runtimeAdapterID = std::string(runtimeAdapterIdentifier),
        .appBundleId = std::string(SlackAppIdentity::bundleId),
        .diagnosticNamespace = "slack",
        .activatesChromiumAccessibility = true,
        .refreshDelayNanoseconds = 35'000'000,
    };
}

SlackRuntimeAdapter::Assembly SlackRuntimeAdapter::assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    const NativeMacRuntimeAppValues values = appValues();
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    SlackNativeMacSurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = SlackNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<SlackPipeline>(std::make_shared<const SlackChatProductAdapter>(), std::make_shared<const ChatWritingAdapter>(), autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return runtimeSurfaceContracts(surfaceAdapter.surfaceContracts(root, revisionId), &productFields);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        processTarget);
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

std::shared_ptr<SlackRuntimeAdapter> SlackRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<SlackRuntimeAdapter>(assemble(tabCaptureGate));
}

SlackRuntimeAdapter::SlackRuntimeAdapter(Assembly assembly) : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)) {}

}  // namespace corvaline
