#include "Apps/Outlook/Diagnostics/OutlookPipelineDiagnostics.h"

#include <string>

namespace corvaline {

namespace {

using Fields = ProductPipelineFields;
using ProductPipelineFieldText::length;

}  // namespace

Fields OutlookPipelineDiagnostics::productFields(const OutlookSurfaceProductContract& contract) {
    const SurfaceContextReadState priorMessage = contract.priorMessageContextEvidence.readState();
    Fields fields{
        {"product.surfaceID", contract.surfaceID},
        {"product.revisionId", std::to_string(contract.revisionId)},
        {"product.userDraftLength", length(contract.userDraft)},
        {"product.subjectLength", length(contract.subjectFieldEvidence.text)},
        {"product.composerOwnershipProof", std::string(name(contract.composerOwnershipProof))},
    };
    // The read state's case name, as the evidence fields spell it.
    Fields evidence = SurfaceContextEvidenceDiagnostics::fields(priorMessage, "priorMessage");
    fields["product.priorMessageReadState"] = evidence["priorMessage.readState"];
    return fields;
}

Fields OutlookPipelineDiagnostics::productWritingFields(const EmailProductWritingContract& contract) {
    return {
        {"productWriting.surfaceID", contract.surfaceID},
        {"productWriting.revisionId", std::to_string(contract.revisionId)},
        {"productWriting.subjectLength", length(contract.subject())},
        {"productWriting.contextLength", length(contract.contextMessage ? contract.contextMessage->body : std::string())},
        {"productWriting.userContextLength", length(contract.userContext)},
        {"productWriting.userDraftLength", length(contract.userDraft)},
    };
}

}  // namespace corvaline
