#include "Pipelines/TeamsPipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(std::shared_ptr<const TeamsChatProductAdapter> productAdapter,
                                          std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
    return ProductWritingPipelineSupport::makeWritingContract<TeamsSurfaceProductContract, ChatProductWritingContract>(
        std::string(TeamsAppIdentity::bundleId), "teams",
        [productAdapter](const TeamsSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&TeamsPipelineDiagnostics::productFields, &TeamsPipelineDiagnostics::productWritingFields));
}

}  // namespace

TeamsPipeline::TeamsPipeline(std::shared_ptr<const TeamsChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                              std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(TeamsAppIdentity::bundleId), "teams",
           writingContract(std::move(productAdapter), writingAdapter)) {}

}  // namespace corvaline
