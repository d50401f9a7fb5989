#include "Apps/Gmail/Runtime/GmailBrowserRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/Adapters/BrowserPageRuntimeAssembly.h"
#include "Apps/Gmail/Diagnostics/GmailPipelineDiagnostics.h"
#include "Apps/Gmail/GmailApp.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"

namespace corvaline {

namespace {

// The Gmail surface adapter's own page check: Gmail's web host, whole and lower-cased.
struct GmailRuntimeRoutePolicy {
    static bool isGmailURL(std::string_view url) { return GmailBrowserURLExtractor::isGmailURL(url); }
};

}  // namespace

const SupportedApp& GmailBrowserRuntimeAdapter::app(GmailBrowserKind browserKind) {
    return supportedApp(browserKind == GmailBrowserKind::chrome ? "gmail-chrome" : "gmail-safari");
}

bool GmailBrowserRuntimeAdapter::isNewlineEnter(const KeystrokeEvent& event) {
    if (!event.type.is<KeystrokeType::Enter>()) return false;
    const uint64_t allowed = (KeyboardModifierFlags::capsLock | KeyboardModifierFlags::shift |
                              KeyboardModifierFlags::numericPad)
                                 .rawValue;
    return (event.modifiers.rawValue & KeyboardModifierFlags::mask & ~allowed) == 0;
}

GmailBrowserRuntimeAdapter::Assembly GmailBrowserRuntimeAdapter::assemble(
    GmailBrowserKind browserKind, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    const RuntimeTelemetry& telemetry) {
    return assemble(app(browserKind), tabCaptureGate, telemetry);
}

GmailBrowserRuntimeAdapter::Assembly GmailBrowserRuntimeAdapter::assemble(
    const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    const RuntimeTelemetry& telemetry) {
    const GmailBrowserKind browserKind =
        app.host == RuntimeHostID::safari ? GmailBrowserKind::safari : GmailBrowserKind::chrome;
    auto parts = assembleBrowserPageRuntime<GmailBrowserOutputExecutor>(
        app, GmailBrowserSurfaceAdapter(browserKind), tabCaptureGate, telemetry,
        &productThenSurfaceFields<GmailPipelineDiagnostics, GmailSurfaceProductContract>);
    parts.arguments.projectedDisplayReadiness = [](const KeystrokeEvent& event) {
        return isNewlineEnter(event) ? SuggestionKeystrokeProjectionDisplayReadiness::suspendUntilLiveProof
                                     : SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent;
    };
    parts.arguments.projectEnterAsNewline = &isNewlineEnter;
    return parts;
}

std::shared_ptr<GmailBrowserRuntimeAdapter> GmailBrowserRuntimeAdapter::liveChrome(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<GmailBrowserRuntimeAdapter>(assemble(GmailBrowserKind::chrome, tabCaptureGate));
}

std::shared_ptr<GmailBrowserRuntimeAdapter> GmailBrowserRuntimeAdapter::liveSafari(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<GmailBrowserRuntimeAdapter>(assemble(GmailBrowserKind::safari, tabCaptureGate));
}

std::shared_ptr<RuntimeAdapter> GmailApp::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<GmailBrowserRuntimeAdapter>(GmailBrowserRuntimeAdapter::assemble(app, inputs.tabCaptureGate, inputs.telemetry));
}

GmailBrowserRuntimeAdapter::GmailBrowserRuntimeAdapter(Assembly assembly)
    : BrowserPageRuntimeAdapter(std::move(assembly.arguments), std::move(assembly.binding),
                                &GmailRuntimeRoutePolicy::isGmailURL) {}

}  // namespace corvaline
