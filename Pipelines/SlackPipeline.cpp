#include "Pipelines/SlackPipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(std::shared_ptr<const SlackChatProductAdapter> productAdapter,
                                          std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
    return ProductWritingPipelineSupport::makeWritingContract<SlackSurfaceProductContract, ChatProductWritingContract>(
        std::string(SlackAppIdentity::bundleId), "slack",
        [productAdapter](const SlackSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        &SlackPipelineDiagnostics::productWritingHandoffFields);
}

}  // namespace

SlackPipeline::SlackPipeline(std::shared_ptr<const SlackChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                              std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(SlackAppIdentity::bundleId), "slack",
           writingContract(std::move(productAdapter), writingAdapter)) {}

}  // namespace corvaline
