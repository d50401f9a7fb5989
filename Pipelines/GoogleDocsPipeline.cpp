#include "Pipelines/GoogleDocsPipeline.h"

#include <utility>

#include "Pipelines/GoogleDocsPipelineDiagnostics.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(const std::string& appBundleId, const std::string& eventNamespace,
                                          std::shared_ptr<const GoogleDocsPlainTextProductAdapter> productAdapter,
                                          std::shared_ptr<const PlainTextWritingAdapter> writingAdapter) {
    if (!productAdapter) productAdapter = std::make_shared<const GoogleDocsPlainTextProductAdapter>();
    if (!writingAdapter) writingAdapter = std::make_shared<const PlainTextWritingAdapter>();
    return ProductWritingPipelineSupport::makeWritingContract<GoogleDocsSurfaceProductContract, PlainTextProductWritingContract>(
        appBundleId, eventNamespace,
        [productAdapter](const GoogleDocsSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GoogleDocsPipelineDiagnostics::productFields, &GoogleDocsPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("googleDocs", productAdapter->contextDiagnostics()); });
}

}  // namespace

GoogleDocsPipeline::GoogleDocsPipeline(std::string appBundleId, std::string diagnosticNamespace,
                                       std::shared_ptr<const GoogleDocsPlainTextProductAdapter> productAdapter,
                                       std::shared_ptr<const PlainTextWritingAdapter> writingAdapter,
                                       std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), appBundleId, diagnosticNamespace,
           writingContract(appBundleId, diagnosticNamespace, std::move(productAdapter), std::move(writingAdapter))) {}

}  // namespace corvaline
