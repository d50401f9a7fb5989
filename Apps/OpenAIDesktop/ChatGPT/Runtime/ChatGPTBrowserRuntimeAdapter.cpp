#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Application/Runtime/Adapters/BrowserPageRuntimeAssembly.h"
#include "Application/Runtime/Adapters/AppSwitchAcquisitionDelay.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

namespace corvaline {

bool ChatGPTBrowserRuntimeRoutePolicy::isChatGPTURL(std::string_view url) {
    return ChatGPTBrowserURLExtractor::isChatGPTURL(url);
}

const SupportedApp& ChatGPTBrowserRuntimeAdapter::app(ChatGPTBrowserKind browserKind) {
    return supportedApp(browserKind == ChatGPTBrowserKind::chrome ? "chatgpt-chrome" : "chatgpt-safari");
}

ChatGPTBrowserRuntimeAdapter::Assembly ChatGPTBrowserRuntimeAdapter::assemble(
    ChatGPTBrowserKind browserKind, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    const RuntimeTelemetry& telemetry) {
    return assemble(app(browserKind), tabCaptureGate, telemetry);
}

ChatGPTBrowserRuntimeAdapter::Assembly ChatGPTBrowserRuntimeAdapter::assemble(
    const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    const RuntimeTelemetry& telemetry) {
    const ChatGPTBrowserKind browserKind =
        app.host == RuntimeHostID::safari ? ChatGPTBrowserKind::safari : ChatGPTBrowserKind::chrome;
    auto parts = assembleBrowserPageRuntime<ChatGPTBrowserOutputExecutor, ChatGPTBrowserSurfaceAdapter>(
        app, ChatGPTBrowserSurfaceAdapter(browserKind), tabCaptureGate, telemetry, &pageReads);
    // The browser may replace the focused element after a text change inside the same page.
    parts.arguments.hostObservationCanAdvanceAfterTextMutation = [binding = parts.binding](int32_t processIdentifier) {
        return binding->advanceFocusedElementAfterTextMutation(processIdentifier);
    };
    return parts;
}

std::shared_ptr<ChatGPTBrowserRuntimeAdapter> ChatGPTBrowserRuntimeAdapter::liveChrome(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<ChatGPTBrowserRuntimeAdapter>(assemble(ChatGPTBrowserKind::chrome, tabCaptureGate));
}

std::shared_ptr<ChatGPTBrowserRuntimeAdapter> ChatGPTBrowserRuntimeAdapter::liveSafari(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<ChatGPTBrowserRuntimeAdapter>(assemble(ChatGPTBrowserKind::safari, tabCaptureGate));
}

std::shared_ptr<RuntimeAdapter> ChatGPTApp::browserRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<ChatGPTBrowserRuntimeAdapter>(ChatGPTBrowserRuntimeAdapter::assemble(app, inputs.tabCaptureGate, inputs.telemetry));
}

ChatGPTBrowserRuntimeAdapter::ChatGPTBrowserRuntimeAdapter(Assembly assembly)
    : BrowserPageRuntimeAdapter(std::move(assembly.arguments), std::move(assembly.binding),
                                &ChatGPTBrowserRuntimeRoutePolicy::isChatGPTURL) {}

uint64_t ChatGPTBrowserRuntimeAdapter::pretypingSurfaceAcquisitionDelayNanoseconds(
    const RuntimeSurfaceProofRefresh& refresh) const {
    return AppSwitchAcquisitionDelay::nanoseconds(refresh);
}

uint64_t ChatGPTBrowserRuntimeAdapter::pretypingRouteAcquisitionRetryDelayNanoseconds(
    const RuntimeSurfaceProofRefresh& refresh) const {
    return AppSwitchAcquisitionDelay::nanoseconds(refresh);
}

}  // namespace corvaline
