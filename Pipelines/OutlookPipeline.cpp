#include "Pipelines/OutlookPipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

std::shared_ptr<const OutlookEmailProductAdapter> orOutlookAdapter(std::shared_ptr<const OutlookEmailProductAdapter> productAdapter,
                                             const std::shared_ptr<const EmailWritingAdapter>& writingAdapter) {
    return productAdapter ? std::move(productAdapter) : std::make_shared<const OutlookEmailProductAdapter>(writingAdapter);
}

Base::MakeWritingContract writingContract(std::shared_ptr<const OutlookEmailProductAdapter> productAdapter,
                                          std::shared_ptr<const EmailWritingAdapter> writingAdapter) {
    return ProductWritingPipelineSupport::makeWritingContract<OutlookSurfaceProductContract, EmailProductWritingContract>(
        std::string(OutlookAppIdentity::bundleId), "outlook",
        [productAdapter](const OutlookSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&OutlookPipelineDiagnostics::productFields, &OutlookPipelineDiagnostics::productWritingFields));
}

}  // namespace

OutlookPipeline::OutlookPipeline(std::shared_ptr<const OutlookEmailProductAdapter> productAdapter, std::shared_ptr<const EmailWritingAdapter> writingAdapter,
                                  std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(OutlookAppIdentity::bundleId), "outlook",
           writingContract(orOutlookAdapter(std::move(productAdapter), writingAdapter), writingAdapter)) {}

}  // namespace corvaline
