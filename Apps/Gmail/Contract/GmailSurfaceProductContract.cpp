#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

std::string_view name(GmailResponseModeProof proof) {
    switch (proof) {
        case GmailResponseModeProof::unknown: return "unknown";
        case GmailResponseModeProof::forward: return "forward";
    }
    return {};
}

std::string_view name(GmailComposerPresentation presentation) {
    switch (presentation) {
        case GmailComposerPresentation::unknown: return "unknown";
        case GmailComposerPresentation::inlineResponse: return "inlineResponse";
        case GmailComposerPresentation::standalone: return "standalone";
    }
    return {};
}

std::string_view name(GmailComposerOwnershipProof proof) {
    switch (proof) {
        case GmailComposerOwnershipProof::unknown: return "unknown";
        case GmailComposerOwnershipProof::standaloneNewMessage: return "standaloneNewMessage";
        case GmailComposerOwnershipProof::response: return "response";
    }
    return {};
}

bool GmailSurfaceProductContract::operator==(const GmailSurfaceProductContract& other) const {
    return contract_fields::allEqual(
        std::tie(surfaceID, revisionId, surroundingContextObservationRevision, subject, userDraft,
                 priorMessageContextEvidence, responseModeProof, composerPresentation, composerOwnershipProof),
        std::tie(other.surfaceID, other.revisionId, other.surroundingContextObservationRevision, other.subject,
                 other.userDraft, other.priorMessageContextEvidence, other.responseModeProof,
                 other.composerPresentation, other.composerOwnershipProof));
}

}  // namespace corvaline
