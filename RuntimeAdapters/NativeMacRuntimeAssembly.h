#pragma once

// How a native app's runtime is put together from its parts: the surface adapter, an output executor
// typing through the native keyboard injector, the live autocomplete pipeline under the product
// pipeline (with the given product adapter, or the pipeline's own when it is null, and the writing
// adapter of its kind), and contracts diagnostics made of the product's fields and the surface's.
// Only the types and the app values differ between the apps that use it. Included by those
// adapters' sources only.

#include <memory>
#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "RuntimeAdapters/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

template <class Adapter, class Contract, class SurfaceAdapter, class OutputExecutor, class ProductPipeline,
          class WritingAdapter, class ProductDiagnostics, class ProductAdapterPointer>
typename Adapter::Assembly assembleNativeMacRuntime(const NativeMacRuntimeAppValues& values,
                                                    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                    ProductAdapterPointer productAdapter) {
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    SurfaceAdapter surfaceAdapter;
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = OutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                         executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<ProductPipeline>(std::move(productAdapter), std::make_shared<const WritingAdapter>(),
                                                      autocomplete);
    NativeAppRuntimeAdapter::Arguments arguments = NativeMacRuntimeSupport::arguments(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return runtimeSurfaceContracts(surfaceAdapter.surfaceContracts(root, revisionId),
                                           +[](const Contract& product, const SuggestionSurfaceState& surface) {
                                               return RuntimePipelineDiagnostics::merged(
                                                   ProductDiagnostics::productFields(product),
                                                   RuntimePipelineDiagnostics::surfaceFields(surface));
                                           });
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        },
        processTarget);
    return typename Adapter::Assembly{std::move(arguments), executor, std::move(executorRootProvider)};
}

}  // namespace corvaline
