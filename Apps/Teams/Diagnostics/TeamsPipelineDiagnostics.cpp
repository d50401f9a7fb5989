#include "Apps/Teams/Diagnostics/TeamsPipelineDiagnostics.h"

#include <string>

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::add;
using ProductPipelineFieldText::addFrameFields;
using ProductPipelineFieldText::chatWritingFields;
using ProductPipelineFieldText::flag;
using ProductPipelineFieldText::length;
using ProductPipelineFieldText::provenValue;

}  // namespace

std::string TeamsPipelineDiagnostics::kindDescription(const TeamsComposeProductKind& kind) { return name(kind); }

Fields TeamsPipelineDiagnostics::productFields(const TeamsSurfaceProductContract& contract) {
    int64_t messages = 0;
    int64_t authored = 0;
    int64_t hostControl = 0;
    if (const auto* transcript = provenValue(contract.contextEvidence)) {
        messages = static_cast<int64_t>(transcript->size());
        for (const auto& message : *transcript) {
            if (message.kind == TeamsTranscriptMessageKind::authored) ++authored;
            if (message.kind == TeamsTranscriptMessageKind::hostControl) ++hostControl;
        }
    }
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.compose.kind", kindDescription(TeamsChatProductSemantics::composeKind(contract))},
        {"product.compose.draftLength", length(contract.compose.draft)},
        {"product.compose.hasQuotedPrefixEvidence", flag(contract.compose.quotedPrefixEvidence.has_value())},
        {"product.transcript.messageCount", std::to_string(messages)},
        {"product.transcript.authoredCount", std::to_string(authored)},
        {"product.transcript.hostControlCount", std::to_string(hostControl)},
    };
    add(fields, SurfaceContextEvidenceDiagnostics::fields(contract.contextEvidence, "product.context"));
    return fields;
}

Fields TeamsPipelineDiagnostics::productWritingFields(const ChatProductWritingContract& contract) {
    Fields fields = chatWritingFields(contract, "productWriting.");
    addFrameFields(fields, contract, "productWriting.");
    return fields;
}

}  // namespace corvaline
