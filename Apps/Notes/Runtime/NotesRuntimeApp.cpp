#include "Apps/Notes/Runtime/NotesRuntimeApp.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Notes/Diagnostics/NotesPipelineDiagnostics.h"
#include "Apps/Notes/NotesApp.h"
#include "Apps/Notes/Product/NotesPlainTextProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

namespace corvaline {

namespace {

// Notes' product context adapter over the plain-text writing adapter; the writing-ready event
// carries the adapter's context diagnostics.
WritingContractMaker writingContractMaker(const SupportedApp& app) {
    auto writingAdapter = std::make_shared<const PlainTextWritingAdapter>();
    auto productAdapter = std::make_shared<const NotesPlainTextProductAdapter>();
    return ProductWritingPipelineSupport::makeWritingContract<NotesSurfaceProductContract, PlainTextProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const NotesSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&NotesPipelineDiagnostics::productFields, &NotesPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("notes", productAdapter->contextDiagnostics()); });
}

}  // namespace

NotesRuntimeApp::NotesRuntimeApp(const SupportedApp& row)
    : NativeMacAppBase(row),
      surfaceAdapter_(std::make_shared<NotesNativeMacSurfaceAdapter>()),
      outputExecutor_(NotesNativeMacOutputExecutor::make(surfaceAdapter_, std::make_shared<const NativeKeyboardTextInjector>(),
                                                         executorRootProvider())),
      makeWritingContract_(writingContractMaker(row)) {}

Async<RuntimeSurfaceContractsReadResult> NotesRuntimeApp::readContracts(std::optional<AXUIElement> root, uint64_t revisionId) {
    co_return ContractsReadResult::ofSynchronousRead(
        runtimeSurfaceContracts(surfaceAdapter_->surfaceContracts(root, revisionId),
                                &productThenSurfaceFields<NotesPipelineDiagnostics, NotesSurfaceProductContract>));
}

std::optional<SuggestionSurfaceState> NotesRuntimeApp::readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                             uint64_t revisionId) {
    return surfaceAdapter_->suggestionSurfaceState(root, revisionId);
}

RuntimeAppWriting NotesRuntimeApp::writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) {
    return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
}

void NotesRuntimeApp::textMutationProjectionDidResolve(const NativeAppTextMutationProjectionResolution& resolution) {
    if (const auto* committed = resolution.as<NativeAppTextMutationProjectionResolution::Committed>()) {
        surfaceAdapter_->applyRuntimeDraftProjection(committed->processIdentifier, committed->previous, committed->projected);
    } else {
        surfaceAdapter_->invalidateDraftTruth();
    }
}

// At once, as the key is handed on.
Async<RuntimeAppKeyPlan> NotesRuntimeApp::willHandleKey(NativeAppRuntimeAdapter&, KeystrokeEvent event, std::string) {
    if (event.type.is<KeystrokeType::Navigation>()) surfaceAdapter_->invalidateDraftTruth();
    return RuntimeAppKeyPlan::handledNow();
}

// A viewport change or a key command other than text leaves the caret where the draft truth has it.
Async<bool> NotesRuntimeApp::willRefreshSurfaceProof(NativeAppRuntimeAdapter&, RuntimeSurfaceProofRefresh refresh) {
    const bool keepsDraftTruth = refresh.reason() == RuntimeSurfaceProofRefreshReason::viewportChanged ||
                                 refresh.reason() == RuntimeSurfaceProofRefreshReason::nonTextKeyCommand;
    if (!keepsDraftTruth) surfaceAdapter_->invalidateDraftTruth();
    return runtimeGoesOn();
}

NativeAppPretypingBoundaryOnReset NotesRuntimeApp::pendingWorkWillEnd(const std::string&, const RuntimeResetContext*) {
    surfaceAdapter_->invalidateDraftTruth();
    return NativeAppPretypingBoundaryOnReset::drop;
}

std::shared_ptr<RuntimeApp> NotesApp::runtimeApp(const SupportedApp& app, const AppRuntimeInputs&) {
    return std::make_shared<NotesRuntimeApp>(app);
}

}  // namespace corvaline
