#include "Apps/WhatsApp/Diagnostics/WhatsAppPipelineDiagnostics.h"

#include <string>

#include "Apps/WhatsApp/Product/WhatsAppChatProductSemantics.h"

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::add;
using ProductPipelineFieldText::chatWritingFields;
using ProductPipelineFieldText::length;
using ProductPipelineFieldText::provenValue;

}  // namespace

Fields WhatsAppPipelineDiagnostics::productFields(const WhatsAppSurfaceProductContract& contract) {
    const auto* transcript = provenValue(contract.contextEvidence);
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.compose.kind", std::string(name(WhatsAppChatProductSemantics::composeKind(contract)))},
        {"product.compose.draftLength", length(contract.compose.draft)},
        {"product.compose.transcriptIdentityLength", length(contract.compose.transcriptIdentityEvidence.rawDescription)},
        {"product.transcript.rawBubbleCount", std::to_string(transcript ? transcript->bubbles.size() : 0)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.contextEvidence, "product.context"));
    return fields;
}

Fields WhatsAppPipelineDiagnostics::productWritingFields(const ChatProductWritingContract& contract) {
    return chatWritingFields(contract, "productWriting.");
}

}  // namespace corvaline
