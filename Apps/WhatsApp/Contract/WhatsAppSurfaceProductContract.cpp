#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool WhatsAppTranscriptIdentityEvidence::operator==(const WhatsAppTranscriptIdentityEvidence& other) const {
    return contract_fields::equal(rawDescription, other.rawDescription);
}

bool WhatsAppComposeSnapshot::operator==(const WhatsAppComposeSnapshot& other) const {
    return contract_fields::allEqual(std::tie(draft, transcriptIdentityEvidence),
                                     std::tie(other.draft, other.transcriptIdentityEvidence));
}

bool WhatsAppBubbleEvidence::operator==(const WhatsAppBubbleEvidence& other) const {
    return contract_fields::allEqual(std::tie(rawText, proximityRank), std::tie(other.rawText, other.proximityRank));
}

bool WhatsAppSurfaceProductContract::operator==(const WhatsAppSurfaceProductContract& other) const {
    return contract_fields::allEqual(std::tie(surfaceID, revisionId, compose, contextEvidence),
                                     std::tie(other.surfaceID, other.revisionId, other.compose, other.contextEvidence));
}

}  // namespace corvaline
