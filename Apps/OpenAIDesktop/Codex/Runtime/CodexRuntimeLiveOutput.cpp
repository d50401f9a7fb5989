// The Codex runtime's live output and interaction session: the executor over the composer's
// surface adapter, the live autocomplete pipeline that draws and types through it, and the
// session that binds a comment editor to the captured selection. Apart from the assembly, whose
// runtime header together with the executor's would take its compile past the memory line.

#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntime.h"

#include <string>

#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Apps/OpenAIDesktop/Codex/CodexNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/Codex/Output/CodexNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeInteractionSession.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

CodexRuntime::LiveOutput CodexRuntime::liveOutput(const SupportedApp& app,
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

std::shared_ptr<CodexRuntimeInteractionSession> CodexRuntime::liveInteractionSession(
    const std::shared_ptr<CodexNativeMacLiveSurfaceHost>& host,
    const std::shared_ptr<CodexResponseSelectionCaptureStore>& store) {
    return std::make_shared<CodexLiveRuntimeInteractionSession>(std::make_shared<CodexNativeMacInteractionSurfaceSession>(
        [host](int32_t processIdentifier) { return host->root(processIdentifier); }, store));
}

}  // namespace corvaline
