// The Codex adapter's construction: the row's surface reader, output executor, live autocomplete
// pipeline and product pipeline, assembled into the generic runtime's arguments, and the
// interaction session that binds a comment editor to the captured selection.

#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Apps/OpenAIDesktop/Codex/CodexNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Apps/OpenAIDesktop/Codex/Output/CodexNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexAgentChatSurfaceProduct.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexPipeline.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeInteractionSession.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

// ---------------------------------------------------------------------------------------------
// Construction.

const SupportedApp& CodexRuntimeAdapter::app() { return supportedApp("codex-desktop"); }

bool CodexRuntimeAdapter::projectsEnterAsNewline(const KeystrokeEvent& event) {
    const KeyboardModifierFlags& modifiers = event.modifiers;
    return (modifiers.contains(KeyboardModifierFlags::shift) || modifiers.contains(KeyboardModifierFlags::option)) &&
           !modifiers.contains(KeyboardModifierFlags::control) && !modifiers.contains(KeyboardModifierFlags::command);
}

CodexRuntimeAdapter::Assembly CodexRuntimeAdapter::assemble(const SupportedApp& app,
                                                            const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    const RuntimeTelemetry& telemetry) {
    auto host = std::make_shared<CodexNativeMacLiveSurfaceHost>();
    auto store = std::make_shared<CodexResponseSelectionCaptureStore>();
    const CodexNativeMacSurfaceAdapter surfaceAdapter(store);
    LiveOutput output = liveOutput(app, surfaceAdapter, host, tabCaptureGate, telemetry);
    auto pipeline =
        std::make_shared<CodexPipeline>(nullptr, std::make_shared<const ChatWritingAdapter>(), std::move(output.autocomplete));
    Arguments arguments = NativeMacRuntimeSupport::arguments(
        app, pipeline, tabCaptureGate, {}, suggestionSurfaceReader(surfaceAdapter), nullptr);
    // The reads of the thread's transcript run off the main thread, one at a time.
    arguments.contractsAsyncReader = contractsAsyncReader(surfaceAdapter);
    arguments.rootProvider = [host](int32_t processIdentifier) { return host->root(processIdentifier); };
    arguments.activeProcessDidChange = [host](std::optional<int32_t> processIdentifier) {
        host->selectActiveProcess(processIdentifier);
    };
    arguments.unsupportedProjectionBehavior = [](const KeystrokeEvent&) {
        return SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface;
    };
    arguments.projectEnterAsNewline = &projectsEnterAsNewline;
    auto session = liveInteractionSession(host, store);
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return Assembly{std::move(arguments), std::move(session), std::move(host), std::move(store), std::move(output.executor)};
}

std::shared_ptr<CodexRuntimeAdapter> CodexRuntimeAdapter::live(
    const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
    return std::make_shared<CodexRuntimeAdapter>(assemble(app(), tabCaptureGate), std::move(routeResolver));
}

std::shared_ptr<RuntimeAdapter> CodexApp::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<CodexRuntimeAdapter>(CodexRuntimeAdapter::assemble(app, inputs.tabCaptureGate, inputs.telemetry), inputs.routeResolver);
}

CodexRuntimeAdapter::CodexRuntimeAdapter(Assembly assembly,
                                         std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver)
    : NativeMacAppRuntimeAdapter(std::move(assembly.arguments)),
      routeResolver_(std::move(routeResolver)),
      session_(std::move(assembly.interactionSession)),
      host_(std::move(assembly.host)) {}

CodexRuntimeAdapter::LiveOutput CodexRuntimeAdapter::liveOutput(const SupportedApp& app,
                                                                const CodexNativeMacSurfaceAdapter& surfaceAdapter,
                                                                const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host,
                                                                const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                                const RuntimeTelemetry& telemetry) {
    auto executor = CodexNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                       [host] { return host->rootForActiveProcess(); });
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(app.runtimeAdapterID), std::string(app.bundleId()), tabCaptureGate, executor,
        AutocompleteSessionConfiguration(5, 4), [] { return false; }, telemetry.autocomplete);
    return LiveOutput{.executor = std::move(executor), .autocomplete = std::move(autocomplete)};
}

std::shared_ptr<CodexRuntimeAdapter::Session> CodexRuntimeAdapter::liveInteractionSession(
    const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host,
    const std::shared_ptr<CodexResponseSelectionCaptureStore>& store) {
    return std::make_shared<CodexLiveRuntimeInteractionSession>(std::make_shared<CodexNativeMacInteractionSurfaceSession>(
        [host](int32_t processIdentifier) { return host->root(processIdentifier); }, store));
}

}  // namespace corvaline
