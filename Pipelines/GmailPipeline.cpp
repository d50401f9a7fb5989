#include "Pipelines/GmailPipeline.h"

#include <utility>

#include "Pipelines/GmailPipelineDiagnostics.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(const std::string& appBundleId, const std::string& eventNamespace,
                                          std::shared_ptr<const GmailEmailProductAdapter> productAdapter,
                                          std::shared_ptr<const EmailWritingAdapter> writingAdapter) {
    if (!writingAdapter) writingAdapter = std::make_shared<const EmailWritingAdapter>();
    if (!productAdapter) productAdapter = std::make_shared<const GmailEmailProductAdapter>(writingAdapter);
    return ProductWritingPipelineSupport::makeWritingContract<GmailSurfaceProductContract, EmailProductWritingContract>(
        appBundleId, eventNamespace,
        [productAdapter](const GmailSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GmailPipelineDiagnostics::productFields, &GmailPipelineDiagnostics::productWritingFields));
}

}  // namespace

GmailPipeline::GmailPipeline(std::string appBundleId, std::string diagnosticNamespace,
                             std::shared_ptr<const GmailEmailProductAdapter> productAdapter,
                             std::shared_ptr<const EmailWritingAdapter> writingAdapter,
                             std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), appBundleId, diagnosticNamespace,
           writingContract(appBundleId, diagnosticNamespace, std::move(productAdapter), std::move(writingAdapter))) {}

}  // namespace corvaline
