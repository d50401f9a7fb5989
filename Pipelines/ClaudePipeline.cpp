#include "Pipelines/ClaudePipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/AgentChatPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(std::shared_ptr<const ClaudeChatProductAdapter> productAdapter,
                                          std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
    if (!writingAdapter) writingAdapter = std::make_shared<const ChatWritingAdapter>();
    if (!productAdapter) productAdapter = std::make_shared<const ClaudeChatProductAdapter>(writingAdapter);
    return AgentChatPipelineSupport::makeWritingContract<ClaudeSurfaceProductContract>(
        std::string(ClaudeAppIdentity::bundleId), "claude",
        [productAdapter](const ClaudeSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        std::move(writingAdapter));
}

}  // namespace

ClaudePipeline::ClaudePipeline(std::shared_ptr<const ClaudeChatProductAdapter> productAdapter,
                               std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                               std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(ClaudeAppIdentity::bundleId), "claude",
           writingContract(std::move(productAdapter), std::move(writingAdapter))) {}

}  // namespace corvaline
