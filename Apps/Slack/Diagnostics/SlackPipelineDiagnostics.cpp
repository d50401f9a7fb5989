#include "Apps/Slack/Diagnostics/SlackPipelineDiagnostics.h"

#include <string>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Apps/Slack/Product/SlackChatProductSemantics.h"

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::add;
using ProductPipelineFieldText::addFrameFields;
using ProductPipelineFieldText::chatWritingFields;
using ProductPipelineFieldText::handoffFields;
using ProductPipelineFieldText::length;
using ProductPipelineFieldText::provenValue;

}  // namespace

Fields SlackPipelineDiagnostics::productFields(const SlackSurfaceProductContract& contract) {
    int64_t blocks = 0;
    int64_t fragments = 0;
    if (const auto* observation = provenValue(contract.contextEvidence)) {
        blocks = static_cast<int64_t>(observation->blocks.size());
        for (const auto& block : observation->blocks) fragments += static_cast<int64_t>(block.rawTextFragments.size());
    }
    Fields fields{
        {"surfaceID", contract.surfaceID},
        {"revisionId", std::to_string(contract.revisionId)},
        {"kind", std::string(name(SlackChatProductSemantics::composeKind(contract)))},
        {"draftLength", length(contract.compose.draft)},
        {"contextBlockCount", std::to_string(blocks)},
        {"contextRawFragmentCount", std::to_string(fragments)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.contextEvidence, "context"));
    return fields;
}

Fields SlackPipelineDiagnostics::productWritingFields(const ChatProductWritingContract& contract) {
    Fields fields = chatWritingFields(contract, "");
    addFrameFields(fields, contract, "");
    return fields;
}

Fields SlackPipelineDiagnostics::productWritingHandoffFields(const SlackSurfaceProductContract& product,
                                                             const ChatProductWritingContract& productWriting) {
    Fields fields = RuntimePipelineDiagnostics::prefixed(productFields(product), "product");
    add(fields, RuntimePipelineDiagnostics::prefixed(productWritingFields(productWriting), "productWriting"));
    add(fields, handoffFields(product.surfaceID, product.revisionId, productWriting.surfaceID, productWriting.revisionId));
    return fields;
}

Fields SlackPipelineDiagnostics::productSurfaceHandoffFields(const SlackSurfaceProductContract& product,
                                                             const SuggestionSurfaceState& surface) {
    Fields fields = RuntimePipelineDiagnostics::prefixed(productFields(product), "product");
    add(fields, RuntimePipelineDiagnostics::prefixed(RuntimePipelineDiagnostics::surfaceFields(surface), "surface"));
    add(fields, handoffFields(product.surfaceID, product.revisionId, surface.surfaceID, surface.revisionId));
    return fields;
}

}  // namespace corvaline
