#include "Apps/Messages/Diagnostics/MessagesPipelineDiagnostics.h"

#include <string>

#include "Apps/Messages/Product/MessagesChatProductSemantics.h"

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::add;
using ProductPipelineFieldText::chatWritingFields;
using ProductPipelineFieldText::flag;
using ProductPipelineFieldText::length;
using ProductPipelineFieldText::provenCopy;

}  // namespace

Fields MessagesPipelineDiagnostics::productFields(const MessagesSurfaceProductContract& contract) {
    const std::optional<MessagesTranscriptSnapshot> transcript = provenCopy(contract.transcriptEvidence);
    const MessagesComposeProductKind kind = MessagesChatProductSemantics::composeKind(contract, transcript);
    const MessagesTranscriptProductProvenance provenance = MessagesChatProductSemantics::transcriptProvenance(transcript);
    const int64_t blocks = transcript ? static_cast<int64_t>(transcript->blocks.size()) : 0;
    int64_t containers = 0;
    if (transcript) {
        for (const auto& block : transcript->blocks) {
            if (block.kind == MessagesTranscriptBlockKind::messageContainer) ++containers;
        }
    }
    const bool replyEvidence = kind == MessagesComposeProductKind::reply &&
                               provenance == MessagesTranscriptProductProvenance::reply && blocks > 0;
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.compose.kind", std::string(name(kind))},
        {"product.compose.draftLength", length(contract.compose.draft)},
        {"product.transcript.provenance", std::string(name(provenance))},
        {"product.transcript.rawBlockCount", std::to_string(blocks)},
        {"product.transcript.messageContainerCount", std::to_string(containers)},
        {"product.hasReplyTranscriptEvidence", flag(replyEvidence)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.transcriptEvidence, "product.context"));
    return fields;
}

Fields MessagesPipelineDiagnostics::productWritingFields(const ChatProductWritingContract& contract) {
    return chatWritingFields(contract, "productWriting.");
}

}  // namespace corvaline
