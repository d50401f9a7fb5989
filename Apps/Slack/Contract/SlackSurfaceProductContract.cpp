#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool SlackComposeHostEvidence::operator==(const SlackComposeHostEvidence& other) const {
    return contract_fields::allEqual(std::tie(description, windowTitle), std::tie(other.description, other.windowTitle));
}

bool ComposeSnapshot::operator==(const ComposeSnapshot& other) const {
    return contract_fields::allEqual(std::tie(draft, hostEvidence), std::tie(other.draft, other.hostEvidence));
}

bool SlackContextAuthorEvidence::Explicit::operator==(const Explicit& other) const {
    return contract_fields::equal(rawAuthorFragments, other.rawAuthorFragments);
}

bool SlackContextAuthorEvidence::CompactContinuation::operator==(const CompactContinuation& other) const {
    return contract_fields::equal(rawAuthorFragments, other.rawAuthorFragments);
}

SlackContextAuthorEvidence SlackContextAuthorEvidence::explicit_(std::vector<std::string> rawAuthorFragments) {
    return {Explicit{std::move(rawAuthorFragments)}};
}

SlackContextAuthorEvidence SlackContextAuthorEvidence::compactContinuation(std::vector<std::string> rawAuthorFragments) {
    return {CompactContinuation{std::move(rawAuthorFragments)}};
}

SlackContextAuthorEvidence SlackContextAuthorEvidence::unresolved() { return {Unresolved{}}; }

bool SlackContextBlockEvidence::operator==(const SlackContextBlockEvidence& other) const {
    return contract_fields::allEqual(std::tie(rawTextFragments, authorEvidence, proximityRank),
                                     std::tie(other.rawTextFragments, other.authorEvidence, other.proximityRank));
}

bool SlackCurrentUserIdentityEvidence::DisplayLabel::operator==(const DisplayLabel& other) const {
    return contract_fields::equal(rawIdentityFragments, other.rawIdentityFragments);
}

SlackCurrentUserIdentityEvidence SlackCurrentUserIdentityEvidence::displayLabel(std::vector<std::string> rawIdentityFragments) {
    return {DisplayLabel{std::move(rawIdentityFragments)}};
}

SlackCurrentUserIdentityEvidence SlackCurrentUserIdentityEvidence::unresolved() { return {Unresolved{}}; }

bool SlackSurfaceProductContract::operator==(const SlackSurfaceProductContract& other) const {
    return contract_fields::allEqual(std::tie(surfaceID, revisionId, compose, contextEvidence),
                                     std::tie(other.surfaceID, other.revisionId, other.compose, other.contextEvidence));
}

template class CaseVariant<
    SlackContextAuthorEvidence::Explicit, SlackContextAuthorEvidence::CompactContinuation,
    SlackContextAuthorEvidence::Unresolved>;
template class CaseVariant<
    SlackCurrentUserIdentityEvidence::DisplayLabel, SlackCurrentUserIdentityEvidence::Unresolved>;

}  // namespace corvaline
