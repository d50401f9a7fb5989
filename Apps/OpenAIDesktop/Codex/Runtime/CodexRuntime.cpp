// The Codex runtime's construction: the row's surface reader, output executor, live autocomplete
// pipeline and product pipeline, assembled into the generic runtime's arguments.

#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntime.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Apps/OpenAIDesktop/Codex/CodexNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexAgentChatSurfaceProduct.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexPipeline.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"

namespace corvaline {

// ---------------------------------------------------------------------------------------------
// Construction.

const SupportedApp& CodexRuntime::app() { return supportedApp("codex-desktop"); }

bool CodexRuntime::projectsEnterAsNewline(const KeystrokeEvent& event) {
    const KeyboardModifierFlags& modifiers = event.modifiers;
    return (modifiers.contains(KeyboardModifierFlags::shift) || modifiers.contains(KeyboardModifierFlags::option)) &&
           !modifiers.contains(KeyboardModifierFlags::control) && !modifiers.contains(KeyboardModifierFlags::command);
}

CodexRuntime::Assembly CodexRuntime::assemble(const SupportedApp& app,
                                              const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                              const RuntimeTelemetry& telemetry) {
    auto host = std::make_shared<CodexNativeMacLiveSurfaceHost>();
    auto store = std::make_shared<CodexResponseSelectionCaptureStore>();
    const CodexNativeMacSurfaceAdapter surfaceAdapter(store);
    LiveOutput output = liveOutput(app, surfaceAdapter, host, tabCaptureGate, telemetry);
    auto pipeline =
        std::make_shared<CodexPipeline>(nullptr, std::make_shared<const ChatWritingAdapter>(), std::move(output.autocomplete));
    NativeAppRuntimeArguments arguments = NativeMacRuntimeSupport::arguments(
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

std::shared_ptr<NativeAppRuntimeAdapter> CodexRuntime::make(Assembly assembly,
                                                            std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
    assembly.arguments.behavior = std::make_shared<CodexRuntimeBehavior>(
        std::move(assembly.interactionSession), assembly.arguments.appBundleId, std::move(routeResolver));
    return NativeAppRuntimeAdapter::make(std::move(assembly.arguments));
}

std::shared_ptr<NativeAppRuntimeAdapter> CodexRuntime::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                            std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver) {
    return make(assemble(app(), tabCaptureGate), std::move(routeResolver));
}

std::shared_ptr<RuntimeAdapter> CodexApp::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return CodexRuntime::make(CodexRuntime::assemble(app, inputs.tabCaptureGate, inputs.telemetry), inputs.routeResolver);
}

}  // namespace corvaline
