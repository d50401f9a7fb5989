#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntime.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/ProductPipelines/AppProductPipeline.h"
#include "Apps/OpenAIDesktop/ChatGPT/ChatGPTNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRouteBehavior.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

const SupportedApp& ChatGPTRuntime::app() { return supportedApp("chatgpt-desktop"); }

ChatGPTRuntime::Assembly ChatGPTRuntime::assemble(const SupportedApp& app,
                                                  const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                  const RuntimeTelemetry& telemetry) {
    const std::string bundleId(app.bundleId());
    auto host = std::make_shared<ChatGPTNativeMacLiveSurfaceHost>();
    ChatGPTNativeMacSurfaceAdapter surfaceAdapter(ChatGPTNativeMacHost::unifiedDesktop, bundleId);
    auto executor = ChatGPTNativeMacOutputExecutor::make(surfaceAdapter, bundleId,
                                                         std::make_shared<const NativeKeyboardTextInjector>(),
                                                         [host] { return host->rootForActiveProcess(); });
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(app.runtimeAdapterID), bundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, telemetry.autocomplete);
    NativeAppRuntimeArguments arguments = NativeMacRuntimeSupport::arguments(
        app, AppProductPipeline::make(app, autocomplete), tabCaptureGate, contractsReader(surfaceAdapter),
        suggestionSurfaceReader(surfaceAdapter), nullptr);
    arguments.rootProvider = [host](int32_t processIdentifier) { return host->root(processIdentifier); };
    arguments.activeProcessDidChange = [host](std::optional<int32_t> processIdentifier) {
        host->selectActiveProcess(processIdentifier);
    };
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return Assembly{std::move(arguments), std::move(host), executor};
}

std::shared_ptr<NativeAppRuntimeAdapter> ChatGPTRuntime::make(Assembly assembly,
                                                              std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
    assembly.arguments.behavior = std::make_shared<OpenAIDesktopRouteBehavior>(
        OpenAIDesktopSurfaceRoute::chatGPT, assembly.arguments.appBundleId, std::move(routeResolver));
    return NativeAppRuntimeAdapter::make(std::move(assembly.arguments));
}

std::shared_ptr<NativeAppRuntimeAdapter> ChatGPTRuntime::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                              std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
    return make(assemble(app(), tabCaptureGate), std::move(routeResolver));
}

std::shared_ptr<RuntimeAdapter> ChatGPTApp::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return ChatGPTRuntime::make(ChatGPTRuntime::assemble(app, inputs.tabCaptureGate, inputs.telemetry), inputs.routeResolver);
}

}  // namespace corvaline
