#include "Apps/Notes/NotesApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Notes/Contract/NotesSurfaceProductContract.h"
#include "Apps/Notes/Diagnostics/NotesPipelineDiagnostics.h"
#include "Apps/Notes/Product/NotesPlainTextProductAdapter.h"

namespace corvaline {

namespace {

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const PlainTextWritingAdapter>& writingAdapter = writing.as<PlainTextWritingAdapter>();
    auto productAdapter = std::make_shared<const NotesPlainTextProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<NotesSurfaceProductContract, PlainTextProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const NotesSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&NotesPipelineDiagnostics::productFields, &NotesPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("notes", productAdapter->contextDiagnostics()); })};
}

}  // namespace

// Notes keeps a draft truth on its one surface adapter: its adapter builds reader and executor.
SupportedApp NotesApp::row() {
    return {.id = "notes",
            .displayName = "Notes",
            .host = RuntimeHostID::notes,
            .hostBundleId = bundleId,
            .hostDisplayName = "Notes",
            .runtimeAdapterID = "notes.nativeMac",
            .diagnosticNamespace = "notes",
            .writingKind = AppWritingKind::plainText,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &NotesApp::runtimeAdapter};
}

}  // namespace corvaline
