#include "Pipelines/WhatsAppPipeline.h"

#include <string>
#include <utility>

#include "Application/AppCatalog/Identities/AppIdentities.h"
#include "Pipelines/ProductPipelineMerging.h"
#include "Pipelines/ProductWritingPipelineSupport.h"

namespace corvaline {

namespace {

using Base = WritingAutocompleteRuntimePipeline;

Base::MakeWritingContract writingContract(std::shared_ptr<const WhatsAppChatProductAdapter> productAdapter,
                                          std::shared_ptr<const ChatWritingAdapter> writingAdapter) {
    return ProductWritingPipelineSupport::makeWritingContract<WhatsAppSurfaceProductContract, ChatProductWritingContract>(
        std::string(WhatsAppAppIdentity::bundleId), "whatsApp",
        [productAdapter](const WhatsAppSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        [writingAdapter](const ChatProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&WhatsAppPipelineDiagnostics::productFields, &WhatsAppPipelineDiagnostics::productWritingFields));
}

}  // namespace

WhatsAppPipeline::WhatsAppPipeline(std::shared_ptr<const WhatsAppChatProductAdapter> productAdapter, std::shared_ptr<const ChatWritingAdapter> writingAdapter,
                                    std::shared_ptr<AutocompletePipeline> autocomplete)
    : Base(std::move(autocomplete), std::string(WhatsAppAppIdentity::bundleId), "whatsapp",
           writingContract(std::move(productAdapter), writingAdapter)) {}

}  // namespace corvaline
