#include "RuntimeAdapters/NotesRuntimeAdapter.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteLiveWiring.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Pipelines/ProductPipelineDiagnostics.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

namespace {

RuntimeProductRead::Fields productFields(const NotesSurfaceProductContract& product, const SuggestionSurfaceState& surface) {
    return RuntimePipelineDiagnostics::merged(NotesPipelineDiagnostics::productFields(product), RuntimePipelineDiagnostics::surfaceFields(surface));
}

}  // namespace

NativeMacRuntimeAppValues NotesRuntimeAdapter::appValues() {
    return NativeMacRuntimeAppValues{
        .runtimeAdapterID = std::string(runtimeAdapterIdentifier),
        .appBundleId = std::string(NotesAppIdentity::bundleId),
        .diagnosticNamespace = "notes",
        .activatesChromiumAccessibility = false,
        .refreshDelayNanoseconds = 0,
    };
}

NotesRuntimeAdapter::Assembly NotesRuntimeAdapter::assemble(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    const NativeMacRuntimeAppValues values = appValues();
    auto processTarget = std::make_shared<RuntimeAXProcessTarget>();
    auto surfaceAdapter = std::make_shared<NotesNativeMacSurfaceAdapter>();
    auto executorRootProvider =
        NativeMacRuntimeSupport::executorRootProvider(processTarget, values.activatesChromiumAccessibility);
    auto executor = NotesNativeMacOutputExecutor::make(surfaceAdapter, std::make_shared<const NativeKeyboardTextInjector>(),
                                                     executorRootProvider);
    auto autocomplete = RuntimeAutocompleteLiveWiring::makeAutocompletePipeline(
        values.runtimeAdapterID, values.appBundleId, tabCaptureGate, executor, AutocompleteSessionConfiguration(5, 4),
        [] { return false; }, ProductAnalyticsService::shared());
    auto pipeline = std::make_shared<NotesPipeline>(std::make_shared<const NotesPlainTextProductAdapter>(), std::make_shared<const PlainTextWritingAdapter>(), autocomplete);
    Runtime::Arguments arguments = NativeMacRuntimeSupport::arguments(
        values, pipeline, tabCaptureGate,
        [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return runtimeSurfaceContracts(surfaceAdapter->surfaceContracts(root, revisionId), &productFields);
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
    return Assembly{std::move(arguments), executor, std::move(executorRootProvider), surfaceAdapter};
}

std::shared_ptr<NotesRuntimeAdapter> NotesRuntimeAdapter::live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate) {
    return std::make_shared<NotesRuntimeAdapter>(assemble(tabCaptureGate));
}

NotesRuntimeAdapter::NotesRuntimeAdapter(Assembly assembly)
    : NativeMacAppRuntimeAdapter(std::move(assembly.arguments),
                                 [surfaceAdapter = assembly.surfaceAdapter] { surfaceAdapter->invalidateDraftTruth(); }),
      notesSurfaceAdapter_(std::move(assembly.surfaceAdapter)) {}

}  // namespace corvaline
