#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool TeamsQuotedPrefixEvidence::operator==(const TeamsQuotedPrefixEvidence& other) const {
    return contract_fields::equal(rawText, other.rawText);
}

bool TeamsComposeSnapshot::operator==(const TeamsComposeSnapshot& other) const {
    return contract_fields::allEqual(std::tie(draft, windowTitle, quotedPrefixEvidence),
                                     std::tie(other.draft, other.windowTitle, other.quotedPrefixEvidence));
}

std::string_view name(TeamsTranscriptMessageKind kind) {
    switch (kind) {
        case TeamsTranscriptMessageKind::authored: return "authored";
        case TeamsTranscriptMessageKind::hostControl: return "hostControl";
    }
    return {};
}

bool TeamsTranscriptMessageEvidence::operator==(const TeamsTranscriptMessageEvidence& other) const {
    return contract_fields::allEqual(
        std::tie(kind, rawAuthorFragments, rawContentFragments, proximityRank),
        std::tie(other.kind, other.rawAuthorFragments, other.rawContentFragments, other.proximityRank));
}

bool TeamsSurfaceProductContract::operator==(const TeamsSurfaceProductContract& other) const {
    return contract_fields::allEqual(std::tie(surfaceID, revisionId, compose, contextEvidence),
                                     std::tie(other.surfaceID, other.revisionId, other.compose, other.contextEvidence));
}

}  // namespace corvaline
