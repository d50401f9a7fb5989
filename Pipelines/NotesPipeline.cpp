#include "Pipelines/NotesPipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(std::shared_ptr<const NotesPlainTextProductAdapter> productAdapter,
                                          std::shared_ptr<const PlainTextWritingAdapter> writingAdapter) {
    return ProductWritingPipelineSupport::makeWritingContract<NotesSurfaceProductContract, PlainTextProductWritingContract>(
        std::string(NotesAppIdentity::bundleId), "notes",
        [productAdapter](const NotesSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&NotesPipelineDiagnostics::productFields, &NotesPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("notes", productAdapter->contextDiagnostics()); });
}

}  // namespace

NotesPipeline::NotesPipeline(std::shared_ptr<const NotesPlainTextProductAdapter> productAdapter, std::shared_ptr<const PlainTextWritingAdapter> writingAdapter,
                              std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(NotesAppIdentity::bundleId), "notes",
           writingContract(std::move(productAdapter), writingAdapter)) {}

}  // namespace corvaline
