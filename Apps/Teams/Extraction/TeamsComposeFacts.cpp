#include "Apps/Teams/Extraction/TeamsComposeFacts.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"

namespace corvaline {

std::string TeamsSurfaceIdentity::surfaceID(const std::optional<std::string>& chromeAXNodeID, std::string_view role,
                                            std::string_view description, std::string_view domIdentifier,
                                            std::string_view windowTitle) {
    const auto node = chromeAXNodeID ? text::trimmingWhiteSpaceAndNewlines(*chromeAXNodeID) : std::string_view{};
    const auto joined = SurfaceIdentityHash::joined({node, role, description, domIdentifier, windowTitle});
    return "teams:" + SurfaceIdentityHash::stableHash(joined);
}

SurfaceContextEvidence<std::vector<TeamsTranscriptMessageEvidence>>
TeamsSurfaceProductContractBuilder::productContextEvidence(
    const SurfaceContextEvidence<std::vector<TeamsContextTextBlock>>& evidence) {
    return evidence.map([](const std::vector<TeamsContextTextBlock>& blocks) {
        std::vector<TeamsTranscriptMessageEvidence> messages;
        messages.reserve(blocks.size());
        for (const auto& block : blocks) {
            messages.push_back(TeamsTranscriptMessageEvidence{.kind = block.kind,
                                                              .rawAuthorFragments = block.rawAuthorFragments,
                                                              .rawContentFragments = block.rawContentFragments,
                                                              .proximityRank = block.proximityRank});
        }
        return messages;
    });
}

std::optional<SuggestionSurfaceState> TeamsSuggestionSurfaceRule::suggestionSurfaceState(
    const TeamsComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID) return std::nullopt;
    if (facts.draftSelection.length != 0) return std::nullopt;
    const int64_t end = static_cast<int64_t>(text::utf16Length(facts.draft));
    const int64_t location = facts.draftSelection.location;
    // The quoted card can shift the reported caret by a few units against the value.
    const bool atEnd = location == end || (facts.quotedPrefixEvidence && location <= end &&
                                           end - location <= quotedPrefixCaretTolerance);
    if (!atEnd) return std::nullopt;
    return LiveSurfaceOffer::state(std::move(*surfaceID), facts.revisionId, facts.draft, facts.placement);
}

std::optional<SurfaceContracts<TeamsSurfaceProductContract>> TeamsSuggestionSurfaceRule::contracts(
    const TeamsComposeFacts& facts) {
    auto surface = suggestionSurfaceState(facts);
    if (!surface) return std::nullopt;
    TeamsSurfaceProductContract product{
        .surfaceID = surface->surfaceID,
        .revisionId = facts.revisionId,
        .compose = TeamsComposeSnapshot{.draft = facts.draft,
                                        .windowTitle = facts.windowTitle,
                                        .quotedPrefixEvidence = facts.quotedPrefixEvidence},
        .contextEvidence = TeamsSurfaceProductContractBuilder::productContextEvidence(facts.contextEvidence)};
    return SurfaceContracts<TeamsSurfaceProductContract>{.product = std::move(product),
                                                         .suggestionSurface = std::move(*surface)};
}

}  // namespace corvaline
