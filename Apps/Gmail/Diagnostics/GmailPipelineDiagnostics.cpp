#include "Apps/Gmail/Diagnostics/GmailPipelineDiagnostics.h"

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using PriorMessages = SurfaceContextEvidence<std::vector<ContextTextBlock>>;
using ProductPipelineFieldText::length;

// The read state's case name; an unavailable one also says why.
std::string readStateDescription(const SurfaceContextReadState& state) {
    Fields fields = SurfaceContextEvidenceDiagnostics::fields(state, "state");
    std::string description = fields["state.readState"];
    if (const auto found = fields.find("state.unavailableReason"); found != fields.end()) {
        description += "." + found->second;
    }
    return description;
}

const std::vector<ContextTextBlock>* provenBlocks(const PriorMessages& evidence) {
    if (const auto* proven = evidence.as<PriorMessages::Proven>()) return &proven->value;
    if (const auto* partial = evidence.as<PriorMessages::Partial>()) return &partial->value;
    return nullptr;
}

std::string contextKind(const EmailProductWritingContext& context) {
    if (context.is<EmailProductWritingContext::NewMessage>()) return "newMessage";
    if (context.is<EmailProductWritingContext::Response>()) return "response";
    if (context.is<EmailProductWritingContext::Reply>()) return "reply";
    if (context.is<EmailProductWritingContext::Forward>()) return "forward";
    return "none";
}

}  // namespace

Fields GmailPipelineDiagnostics::productFields(const GmailSurfaceProductContract& contract) {
    size_t blocks = 0;
    size_t blockLength = 0;
    if (const auto* proven = provenBlocks(contract.priorMessageContextEvidence)) {
        blocks = proven->size();
        for (const auto& block : *proven) blockLength += text::graphemeCount(block.text);
    }
    return {
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.composerPresentation", std::string(name(contract.composerPresentation))},
        {"product.composerOwnershipProof", std::string(name(contract.composerOwnershipProof))},
        {"product.subjectLength", length(contract.subject)},
        {"product.userDraftLength", length(contract.userDraft)},
        {"product.priorMessageContextReadState", readStateDescription(contract.priorMessageContextEvidence.readState())},
        {"product.priorMessageEvidenceCount", std::to_string(blocks)},
        {"product.rawPriorMessageEvidenceLength", std::to_string(blockLength)},
        {"product.responseModeProof", std::string(name(contract.responseModeProof))},
    };
}

Fields GmailPipelineDiagnostics::productWritingFields(const EmailProductWritingContract& contract) {
    const auto& message = contract.contextMessage;
    return {
        {"productWriting.surfaceID", contract.surfaceID},
        {"productWriting.revisionId", std::to_string(contract.revisionId)},
        {"productWriting.contextKind", contextKind(contract.writingContext)},
        {"productWriting.subjectLength", length(contract.writingContext.subject())},
        {"productWriting.contextLength", length(message ? message->body : std::string())},
        {"productWriting.contextSenderLabelLength",
         length(message && message->senderLabel ? *message->senderLabel : std::string())},
        {"productWriting.contextFrameID", contract.contextFrameID.value_or("nil")},
        {"productWriting.maximumPromptWordCount",
         contract.maximumPromptWordCount ? std::to_string(*contract.maximumPromptWordCount) : std::string("nil")},
        {"productWriting.userContextLength", length(contract.userContext)},
        {"productWriting.userDraftLength", length(contract.userDraft)},
    };
}

}  // namespace corvaline
