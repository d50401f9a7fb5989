#include "Apps/Slack/Extraction/SlackSurfaceBuilders.h"

#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"

#include <string>

namespace corvaline {

namespace {

struct OfferedDraft {
    std::string surfaceID;
    SharedText draft;
};

// The normalized identifier and the Slack draft, when the caret is collapsed at its end.
std::optional<OfferedDraft> offered(const SlackComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID) return std::nullopt;
    auto draft = SlackComposeCurrentness::slackDraft(facts.rawDraft);
    if (!SlackComposeCurrentness::isCollapsedAtDraftEnd(facts.selectedRange, facts.rawDraft, draft)) {
        return std::nullopt;
    }
    return OfferedDraft{std::move(*surfaceID), std::move(draft)};
}

}  // namespace

std::optional<SuggestionSurfaceState> SlackSuggestionSurfaceStateBuilder::build(const SlackComposeFacts& facts) {
    auto draft = offered(facts);
    if (!draft) return std::nullopt;
    return LiveSurfaceOffer::state(std::move(draft->surfaceID), facts.revisionId, std::move(draft->draft),
                                   facts.ghostPlacementArea);
}

std::optional<SlackSurfaceProductContract> SlackSurfaceProductContractBuilder::build(const SlackComposeFacts& facts) {
    auto draft = offered(facts);
    if (!draft) return std::nullopt;
    return SlackSurfaceProductContract{
        .surfaceID = std::move(draft->surfaceID),
        .revisionId = facts.revisionId,
        .compose = ComposeSnapshot{.draft = std::move(draft->draft),
                                   .hostEvidence = SlackComposeHostEvidence{.description = facts.description,
                                                                            .windowTitle = facts.windowTitle}},
        .contextEvidence = facts.contextEvidence.map(productContextObservation)};
}

SlackContextObservationEvidence SlackSurfaceProductContractBuilder::productContextObservation(
    const SlackContextObservation& observation) {
    SlackContextObservationEvidence evidence{.blocks = {}, .currentUserIdentity = observation.currentUserIdentity};
    evidence.blocks.reserve(observation.blocks.size());
    for (const auto& block : observation.blocks) {
        evidence.blocks.push_back(SlackContextBlockEvidence{.rawTextFragments = block.rawTextFragments,
                                                            .authorEvidence = block.authorEvidence,
                                                            .proximityRank = block.proximityRank});
    }
    return evidence;
}

}  // namespace corvaline
