#include "Apps/Notes/Runtime/NotesRuntime.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AppProductPipeline.h"
#include "Apps/Notes/Diagnostics/NotesPipelineDiagnostics.h"
#include "Apps/Notes/NotesApp.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

Async<void> NotesRuntimeBehavior::handle(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                                         std::optional<SuggestionOpportunity> suggestionOpportunity,
                                         std::string targetBundleId) {
    if (event.type.is<KeystrokeType::Navigation>()) surfaceAdapter_->invalidateDraftTruth();
    return runtime.handleKeystroke(std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
}

// A viewport change or a key command other than text leaves the caret where the draft truth has it.
void NotesRuntimeBehavior::surfaceProofWillRefresh(const RuntimeSurfaceProofRefresh& refresh) {
    const bool keepsDraftTruth = refresh.reason() == RuntimeSurfaceProofRefreshReason::viewportChanged ||
                                 refresh.reason() == RuntimeSurfaceProofRefreshReason::nonTextKeyCommand;
    if (!keepsDraftTruth) surfaceAdapter_->invalidateDraftTruth();
}

NativeAppPretypingBoundaryOnReset NotesRuntimeBehavior::pendingWorkWillEnd(const RuntimeResetContext*) {
    surfaceAdapter_->invalidateDraftTruth();
    return NativeAppPretypingBoundaryOnReset::drop;
}

const SupportedApp& NotesRuntime::app() { return supportedApp("notes"); }

NotesRuntime::Assembly NotesRuntime::assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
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
    NativeAppRuntimeArguments arguments = NativeMacRuntimeSupport::arguments(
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
    arguments.behavior = std::make_shared<NotesRuntimeBehavior>(surfaceAdapter);
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider), surfaceAdapter};
}

std::shared_ptr<NativeAppRuntimeAdapter> NotesRuntime::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return NativeAppRuntimeAdapter::make(assemble(app(), tabCaptureGate).arguments);
}

std::shared_ptr<RuntimeAdapter> NotesApp::runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return NativeAppRuntimeAdapter::make(NotesRuntime::assemble(app, inputs.tabCaptureGate, inputs.telemetry).arguments);
}

}  // namespace corvaline
