#include "Pipelines/Notes/NotesPipelineParts.h"

#include <memory>
#include <string>

#include "Pipelines/Common/AppProductAdapter.h"
#include "Pipelines/Common/ProductPipelineMerging.h"
#include "Pipelines/Common/ProductWritingPipelineSupport.h"
#include "Pipelines/Notes/NotesPipelineDiagnostics.h"
#include "ProductAdapters/Notes/NotesPlainTextProductAdapter.h"
#include "SurfaceProductContracts/Notes/NotesSurfaceProductContract.h"

namespace corvaline {

AppProductAdapter NotesPipelineParts::productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const PlainTextWritingAdapter>& writingAdapter = writing.as<PlainTextWritingAdapter>();
    auto productAdapter = std::make_shared<const NotesPlainTextProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<NotesSurfaceProductContract, PlainTextProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const NotesSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&NotesPipelineDiagnostics::productFields, &NotesPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("notes", productAdapter->contextDiagnostics()); })};
}

}  // namespace corvaline
