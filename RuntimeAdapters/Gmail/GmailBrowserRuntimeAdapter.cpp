#include "RuntimeAdapters/Gmail/GmailBrowserRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Common/AppProductPipeline.h"
#include "Pipelines/Gmail/GmailPipelineDiagnostics.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserURLExtractor.h"

namespace corvaline {

namespace {

RuntimeProductRead::Fields productFields(const GmailSurfaceProductContract& product, const SuggestionSurfaceState& surface) {
    return RuntimePipelineDiagnostics::merged(GmailPipelineDiagnostics::productFields(product), RuntimePipelineDiagnostics::surfaceFields(surface));
}

}  // namespace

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
                              KeyboardModifierFlags::numericPad).rawValue;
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
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    auto binding = BrowserHostObservationBinding::make();
    const GmailBrowserSurfaceAdapter surfaceAdapter(browserKind);
    auto executorRootProvider = BrowserPageRuntimeSupport::executorRootProvider(processTarget, binding);
    auto executor = GmailBrowserOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider,
                                                     [binding] { return BrowserPageRuntimeSupport::routeURL(*binding); });
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(app.runtimeAdapterID), std::string(app.bundleId()), tabCaptureGate, executor,
        AutocompleteSessionConfiguration(5, 4), [] { return false; }, telemetry.autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments(
        app, AppProductPipeline::make(app, autocomplete), tabCaptureGate,
        [surfaceAdapter, binding](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return runtimeSurfaceContracts(surfaceAdapter.surfaceContracts(root, BrowserPageRuntimeSupport::routeURL(*binding), revisionId), &productFields);
        },
        [surfaceAdapter, binding](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, BrowserPageRuntimeSupport::routeURL(*binding), revisionId);
        },
        processTarget);
    arguments.rootProvider = [binding](int32_t processIdentifier) { return binding->validatedRoot(processIdentifier); };
    arguments.hostObservationIsCurrent = [binding](int32_t processIdentifier) { return binding->isCurrent(processIdentifier); };
    arguments.projectedDisplayReadiness = [](const KeystrokeEvent& event) {
        return isNewlineEnter(event) ? SuggestionKeystrokeProjectionDisplayReadiness::suspendUntilLiveProof
                                     : SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent;
    };
    arguments.projectEnterAsNewline = &isNewlineEnter;
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return Assembly{std::move(arguments), std::move(binding), std::move(executor), std::move(executorRootProvider)};
}

std::shared_ptr<GmailBrowserRuntimeAdapter> GmailBrowserRuntimeAdapter::liveChrome(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<GmailBrowserRuntimeAdapter>(assemble(GmailBrowserKind::chrome, tabCaptureGate));
}

std::shared_ptr<GmailBrowserRuntimeAdapter> GmailBrowserRuntimeAdapter::liveSafari(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<GmailBrowserRuntimeAdapter>(assemble(GmailBrowserKind::safari, tabCaptureGate));
}

std::shared_ptr<RuntimeAdapter> GmailBrowserRuntimeAdapter::live(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<GmailBrowserRuntimeAdapter>(assemble(app, inputs.tabCaptureGate, inputs.telemetry));
}

GmailBrowserRuntimeAdapter::GmailBrowserRuntimeAdapter(Assembly assembly)
    : BrowserPageRuntimeAdapter(std::move(assembly.arguments), std::move(assembly.binding),
                                &GmailRuntimeRoutePolicy::isGmailURL) {}

}  // namespace corvaline
