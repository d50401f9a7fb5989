#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/ProductPipelines/AppProductPipeline.h"
#include "Apps/OpenAIDesktop/ChatGPT/ChatGPTNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

RuntimeAdapterRoutingDecision decision(OpenAIDesktopSurfaceRoute route) {
    return route == OpenAIDesktopSurfaceRoute::chatGPT ? RuntimeAdapterRoutingDecision::handle
                                                       : RuntimeAdapterRoutingDecision::skip;
}

}  // namespace

const SupportedApp& ChatGPTRuntimeAdapter::app() { return supportedApp("chatgpt-desktop"); }

ChatGPTRuntimeAdapter::Assembly ChatGPTRuntimeAdapter::assemble(const SupportedApp& app,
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
    Arguments arguments = NativeMacRuntimeSupport::arguments(
        app, AppProductPipeline::make(app, autocomplete), tabCaptureGate, contractsReader(surfaceAdapter),
        suggestionSurfaceReader(surfaceAdapter), nullptr);
    arguments.rootProvider = [host](int32_t processIdentifier) { return host->root(processIdentifier); };
    arguments.activeProcessDidChange = [host](std::optional<int32_t> processIdentifier) {
        host->selectActiveProcess(processIdentifier);
    };
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return Assembly{std::move(arguments), std::move(host), executor};
}

std::shared_ptr<ChatGPTRuntimeAdapter> ChatGPTRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
    return std::make_shared<ChatGPTRuntimeAdapter>(assemble(app(), tabCaptureGate), std::move(routeResolver));
}

std::shared_ptr<RuntimeAdapter> ChatGPTApp::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<ChatGPTRuntimeAdapter>(ChatGPTRuntimeAdapter::assemble(app, inputs.tabCaptureGate, inputs.telemetry), inputs.routeResolver);
}

ChatGPTRuntimeAdapter::ChatGPTRuntimeAdapter(Assembly assembly,
                                             std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver)
    : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)),
      routeResolver_(std::move(routeResolver)),
      host_(std::move(assembly.host)) {}

RuntimePretypingRouteAcquisitionState ChatGPTRuntimeAdapter::pretypingRouteAcquisitionState(
    const RuntimeSurfaceProofRefresh& refresh) const {
    if (refresh.targetBundleId().value_or(std::string()) != appBundleId()) {
        return RuntimePretypingRouteAcquisitionState::notApplicable;
    }
    return routeResolver_->pretypingRouteAcquisitionState(refresh);
}

RuntimeAdapterRoutingDecision ChatGPTRuntimeAdapter::routingDecision(const KeystrokeEvent& event,
                                                                     const std::string& targetBundleId) const {
    if (!canHandle(targetBundleId)) return RuntimeAdapterRoutingDecision::skip;
    return decision(routeResolver_->route(event));
}

RuntimeAdapterRoutingDecision ChatGPTRuntimeAdapter::routingDecision(const PointerEventObservation& event,
                                                                     const std::string& targetBundleId) const {
    if (!canHandle(targetBundleId)) return RuntimeAdapterRoutingDecision::skip;
    return decision(routeResolver_->route(event));
}

RuntimeAdapterRoutingDecision ChatGPTRuntimeAdapter::routingDecision(const RuntimeSurfaceProofRefresh& refresh,
                                                                     const std::string& targetBundleId) const {
    if (!canHandle(targetBundleId)) return RuntimeAdapterRoutingDecision::skip;
    return decision(routeResolver_->route(refresh));
}

void ChatGPTRuntimeAdapter::inputResolutionDidComplete(const KeystrokeEvent& event, const std::string& targetBundleId) {
    if (canHandle(targetBundleId) && event.type.is<KeystrokeType::Tab>()) routeResolver_->clearTypingRoute();
}

}  // namespace corvaline
