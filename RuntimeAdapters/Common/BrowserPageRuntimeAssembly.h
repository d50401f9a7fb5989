#pragma once

// The runtime of a web product whose page is read as a whole field (Gmail, ChatGPT in a browser):
// every read and the output go through the page observation the router bound last, the output
// executor types with the native keyboard injector, and the pipeline is the product's row.
// The product then sets what is its own on the arguments (Enter as a newline, a focused element
// that may move after a text change). A product may box the page's reads in a source of its own
// and hand them over as `reads`.
//
//     auto parts = assembleBrowserPageRuntime<GmailBrowserOutputExecutor>(
//         app, GmailBrowserSurfaceAdapter(kind), tabCaptureGate, telemetry,
//         &productThenSurfaceFields<GmailPipelineDiagnostics, GmailSurfaceProductContract>);

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Common/AppProductPipeline.h"
#include "RuntimeAdapters/Common/BrowserPageRuntimeAdapter.h"
#include "RuntimeAdapters/Common/NativeMacRuntimeSupport.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

// The page's two reads, boxed for the runtime: its contracts with the product's fields, and its
// surface, each at the URL of the page the binding holds.
struct BrowserPageReads {
    NativeAppRuntimeArguments::ContractsReader contractsReader;
    NativeAppRuntimeArguments::SuggestionSurfaceReader suggestionSurfaceReader;
};

template <class SurfaceAdapter, class Product>
BrowserPageReads browserPageReads(const SurfaceAdapter& surfaceAdapter,
                                  const std::shared_ptr<BrowserHostObservationBinding>& binding,
                                  RuntimeProductRead::Fields (*productFields)(const Product&, const SuggestionSurfaceState&)) {
    return BrowserPageReads{
        .contractsReader =
            [surfaceAdapter, binding, productFields](const std::optional<AXUIElement>& root, uint64_t revisionId) {
                return runtimeSurfaceContracts(
                    surfaceAdapter.surfaceContracts(root, BrowserPageRuntimeSupport::routeURL(*binding), revisionId),
                    productFields);
            },
        .suggestionSurfaceReader =
            [surfaceAdapter, binding](const std::optional<AXUIElement>& root, uint64_t revisionId) {
                return surfaceAdapter.suggestionSurfaceState(root, BrowserPageRuntimeSupport::routeURL(*binding), revisionId);
            },
    };
}

// With the page's reads boxed by `reads`, which a product may compile in a source of its own.
template <class OutputExecutor, class SurfaceAdapter>
BrowserPageRuntimeParts<OutputExecutor> assembleBrowserPageRuntime(
    const SupportedApp& app, const SurfaceAdapter& surfaceAdapter,
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry,
    const std::type_identity_t<
        std::function<BrowserPageReads(const SurfaceAdapter&, const std::shared_ptr<BrowserHostObservationBinding>&)>>& reads) {
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    auto binding = BrowserHostObservationBinding::make();
    auto executorRootProvider = BrowserPageRuntimeSupport::executorRootProvider(processTarget, binding);
    auto executor = OutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                         executorRootProvider,
                                         [binding] { return BrowserPageRuntimeSupport::routeURL(*binding); });
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(app.runtimeAdapterID), std::string(app.bundleId()), tabCaptureGate, executor,
        AutocompleteSessionConfiguration(5, 4), [] { return false; }, telemetry.autocomplete);
    BrowserPageReads pageReads = reads(surfaceAdapter, binding);
    NativeAppRuntimeArguments arguments = NativeMacRuntimeSupport::arguments(
        app, AppProductPipeline::make(app, autocomplete), tabCaptureGate, std::move(pageReads.contractsReader),
        std::move(pageReads.suggestionSurfaceReader), processTarget);
    arguments.rootProvider = [binding](int32_t processIdentifier) { return binding->validatedRoot(processIdentifier); };
    arguments.hostObservationIsCurrent = [binding](int32_t processIdentifier) { return binding->isCurrent(processIdentifier); };
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return BrowserPageRuntimeParts<OutputExecutor>{std::move(arguments), std::move(binding), std::move(executor),
                                                   std::move(executorRootProvider)};
}

template <class OutputExecutor, class SurfaceAdapter, class Product>
BrowserPageRuntimeParts<OutputExecutor> assembleBrowserPageRuntime(
    const SupportedApp& app, const SurfaceAdapter& surfaceAdapter,
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry,
    RuntimeProductRead::Fields (*productFields)(const Product&, const SuggestionSurfaceState&)) {
    return assembleBrowserPageRuntime<OutputExecutor, SurfaceAdapter>(
        app, surfaceAdapter, tabCaptureGate, telemetry,
        [productFields](const SurfaceAdapter& adapter, const std::shared_ptr<BrowserHostObservationBinding>& binding) {
            return browserPageReads(adapter, binding, productFields);
        });
}

}  // namespace corvaline
