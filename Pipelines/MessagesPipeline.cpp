#include "Pipelines/MessagesPipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(std::shared_ptr<const MessagesChatProductAdapter> productAdapter,
                                          std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
    return ProductWritingPipelineSupport::makeWritingContract<MessagesSurfaceProductContract, ChatProductWritingContract>(
        std::string(MessagesAppIdentity::bundleId), "messages",
        [productAdapter](const MessagesSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&MessagesPipelineDiagnostics::productFields, &MessagesPipelineDiagnostics::productWritingFields));
}

}  // namespace

MessagesPipeline::MessagesPipeline(std::shared_ptr<const MessagesChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                                    std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(MessagesAppIdentity::bundleId), "messages",
           writingContract(std::move(productAdapter), writingAdapter)) {}

}  // namespace corvaline
