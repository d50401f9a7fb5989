#pragma once

// The runtime of a web product whose page is read as a whole field (Gmail, ChatGPT in a browser):
// every read and the output go through the page observation the router bound last, the output
// executor types with the native keyboard injector, and the pipeline is the product's row.
// The product then sets what is its own on the arguments (Enter as a newline, a focused element
// that may move after a text change).
//
//     auto parts = assembleBrowserPageRuntime<GmailBrowserOutputExecutor>(
//         app, GmailBrowserSurfaceAdapter(kind), tabCaptureGate, telemetry,
//         &productThenSurfaceFields<GmailPipelineDiagnostics, GmailSurfaceProductContract>);

#include <memory>
#include <string>
#include <utility>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Common/AppProductPipeline.h"
#include "RuntimeAdapters/Common/BrowserPageRuntimeAdapter.h"
#include "RuntimeAdapters/Common/NativeMacAppRuntimeAdapter.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

template <class OutputExecutor, class SurfaceAdapter, class Product>
BrowserPageRuntimeParts<OutputExecutor> assembleBrowserPageRuntime(
    const SupportedApp& app, const SurfaceAdapter& surfaceAdapter,
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate, const RuntimeTelemetry& telemetry,
    RuntimeProductRead::Fields (*productFields)(const Product&, const SuggestionSurfaceState&)) {
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    auto binding = BrowserHostObservationBinding::make();
    auto executorRootProvider = BrowserPageRuntimeSupport::executorRootProvider(processTarget, binding);
    auto executor = OutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                         executorRootProvider,
                                         [binding] { return BrowserPageRuntimeSupport::routeURL(*binding); });
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(app.runtimeAdapterID), std::string(app.bundleId()), tabCaptureGate, executor,
        AutocompleteSessionConfiguration(5, 4), [] { return false; }, telemetry.autocomplete);
    NativeAppRuntimeArguments arguments = NativeMacRuntimeSupport::arguments(
        app, AppProductPipeline::make(app, autocomplete), tabCaptureGate,
        [surfaceAdapter, binding, productFields](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return runtimeSurfaceContracts(
                surfaceAdapter.surfaceContracts(root, BrowserPageRuntimeSupport::routeURL(*binding), revisionId), productFields);
        },
        [surfaceAdapter, binding](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, BrowserPageRuntimeSupport::routeURL(*binding), revisionId);
        },
        processTarget);
    arguments.rootProvider = [binding](int32_t processIdentifier) { return binding->validatedRoot(processIdentifier); };
    arguments.hostObservationIsCurrent = [binding](int32_t processIdentifier) { return binding->isCurrent(processIdentifier); };
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return BrowserPageRuntimeParts<OutputExecutor>{std::move(arguments), std::move(binding), std::move(executor),
                                                   std::move(executorRootProvider)};
}

}  // namespace corvaline
