#include "Apps/Notes/Runtime/NotesRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AppProductPipeline.h"
#include "Apps/Notes/Diagnostics/NotesPipelineDiagnostics.h"
#include "Apps/Notes/NotesApp.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

const SupportedApp& NotesRuntimeAdapter::app() { return supportedApp("notes"); }

NotesRuntimeAdapter::Assembly NotesRuntimeAdapter::assemble(const SupportedApp& app,
                                                            const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
    const RuntimeTelemetry& telemetry) {
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    auto surfaceAdapter = std::make_shared<NotesNativeMacSurfaceAdapter>();
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, app.activatesWebAccessibility);
    auto executor = NotesNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        std::string(app.runtimeAdapterID), std::string(app.bundleId()), tabCaptureGate, executor,
        AutocompleteSessionConfiguration(5, 4), [] { return false; }, telemetry.autocomplete);
    Arguments arguments = NativeMacRuntimeSupport::arguments(
        app, AppProductPipeline::make(app, autocomplete), tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return runtimeSurfaceContracts(
                surfaceAdapter->surfaceContracts(root, revisionId),
                &productThenSurfaceFields<NotesPipelineDiagnostics, NotesSurfaceProductContract>);
        },
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter->suggestionSurfaceState(root, revisionId);
        },
        processTarget,
        [surfaceAdapter](const NativeAppTextMutationProjectionResolution& resolution) {
            if (const auto* committed = resolution.as<NativeAppTextMutationProjectionResolution::Committed>()) {
                surfaceAdapter->applyRuntimeDraftProjection(committed->processIdentifier, committed->previous,
                                                            committed->projected);
            } else {
                surfaceAdapter->invalidateDraftTruth();
            }
        });
    arguments.acceptedSuggestionUsageRecorder = telemetry.acceptedSuggestionUsage;
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider), surfaceAdapter};
}

std::shared_ptr<NotesRuntimeAdapter> NotesRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<NotesRuntimeAdapter>(assemble(app(), tabCaptureGate));
}

std::shared_ptr<RuntimeAdapter> NotesApp::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<NotesRuntimeAdapter>(NotesRuntimeAdapter::assemble(app, inputs.tabCaptureGate, inputs.telemetry));
}

NotesRuntimeAdapter::NotesRuntimeAdapter(Assembly assembly)
    : NativeMacAppRuntimeAdapter(std::move(assembly.arguments),
                                 [surfaceAdapter = assembly.surfaceAdapter] { surfaceAdapter->invalidateDraftTruth(); }),
      notesSurfaceAdapter_(std::move(assembly.surfaceAdapter)) {}

}  // namespace corvaline
