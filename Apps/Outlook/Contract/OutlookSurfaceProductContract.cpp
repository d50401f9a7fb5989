#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool OutlookSubjectFieldEvidence::operator==(const OutlookSubjectFieldEvidence& other) const {
    return contract_fields::equal(text, other.text);
}

std::string_view name(OutlookComposerOwnershipProof proof) {
    switch (proof) {
        case OutlookComposerOwnershipProof::standaloneNewMessage: return "standaloneNewMessage";
        case OutlookComposerOwnershipProof::response: return "response";
    }
    return {};
}

bool OutlookSurfaceProductContract::operator==(const OutlookSurfaceProductContract& other) const {
    return contract_fields::allEqual(
        std::tie(surfaceID, revisionId, subjectFieldEvidence, composerOwnershipProof, userDraft,
                 priorMessageContextEvidence),
        std::tie(other.surfaceID, other.revisionId, other.subjectFieldEvidence, other.composerOwnershipProof,
                 other.userDraft, other.priorMessageContextEvidence));
}

}  // namespace corvaline
