#include "Pipelines/ChatGPTPipeline.h"

#include <utility>

#include "Pipelines/AgentChatPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(const std::string& appBundleId, const std::string& diagnosticNamespace,
                                          std::shared_ptr<const ChatGPTChatProductAdapter> productAdapter,
                                          std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
    if (!writingAdapter) writingAdapter = std::make_shared<const ChatWritingAdapter>();
    if (!productAdapter) productAdapter = std::make_shared<const ChatGPTChatProductAdapter>(writingAdapter);
    return AgentChatPipelineSupport::makeWritingContract<ChatGPTSurfaceProductContract>(
        appBundleId, diagnosticNamespace,
        [productAdapter](const ChatGPTSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        std::move(writingAdapter));
}

}  // namespace

ChatGPTPipeline::ChatGPTPipeline(std::string appBundleId, std::string diagnosticNamespace,
                                 std::shared_ptr<const ChatGPTChatProductAdapter> productAdapter,
                                 std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                                 std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), appBundleId, diagnosticNamespace,
           writingContract(appBundleId, diagnosticNamespace, std::move(productAdapter), std::move(writingAdapter))) {}

}  // namespace corvaline
