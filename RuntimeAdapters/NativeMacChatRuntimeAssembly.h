#pragma once

// How the chat apps without a runtime of their own (Messages, Teams, WhatsApp) are put together:
// their surface adapter, an output executor typing through the native keyboard injector, the live
// autocomplete pipeline under their chat product pipeline, and contracts diagnostics made of the
// product's fields and the surface's. Only the types and the app values differ between them.
// Included by those adapters' sources only.

#include <memory>
#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

template <class Adapter, class Contract, class SurfaceAdapter, class OutputExecutor, class ProductPipeline, class ProductAdapter,
          class ProductDiagnostics>
typename Adapter::Assembly assembleNativeMacChatRuntime(const NativeMacRuntimeAppValues& values,
                                                        const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    using Runtime = typename Adapter::Runtime;
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    SurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = OutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                         executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<ProductPipeline>(std::make_shared<const ProductAdapter>(),
                                                      std::make_shared<const ChatWritingAdapter>(), autocomplete);
    typename Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments<Contract>(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.surfaceContracts(root, revisionId);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        [](const typename Runtime::Contracts& contracts) {
            return RuntimePipelineDiagnostics::merged(ProductDiagnostics::productFields(contracts.product),
                                                      RuntimePipelineDiagnostics::surfaceFields(contracts.suggestionSurface));
        },
        processTarget);
    return typename Adapter::Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

}  // namespace corvaline
