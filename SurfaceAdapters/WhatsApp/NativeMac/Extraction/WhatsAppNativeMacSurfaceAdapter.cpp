#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppNativeMacSurfaceAdapter.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"

namespace corvaline {

std::string WhatsAppSurfaceIdentity::surfaceID(std::string_view role, std::string_view description,
                                               std::string_view identifier, std::string_view transcriptDescription,
                                               std::string_view windowTitle) {
    std::string joined(role);
    for (const auto field : {description, identifier, transcriptDescription, windowTitle}) {
        joined.push_back('\x1F');
        joined.append(field);
    }
    return "whatsapp:" + SurfaceIdentityHash::stableHash(joined);
}

std::optional<SuggestionSurfaceState> WhatsAppSuggestionSurfaceStateBuilder::build(const WhatsAppComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID) return std::nullopt;
    if (facts.selectedRange.length != 0) return std::nullopt;
    if (facts.selectedRange.location != static_cast<int64_t>(text::utf16Length(facts.rawDraft))) return std::nullopt;
    return SuggestionSurfaceState{.surfaceID = std::move(*surfaceID),
                                  .revisionId = facts.revisionId,
                                  .surroundingContextObservationRevision = std::nullopt,
                                  .draft = facts.rawDraft,
                                  .placementReadiness = SuggestionPlacementReadiness::forPlacement(facts.placement),
                                  .canInject = true,
                                  .proofKind = SuggestionSurfaceProofKind::live,
                                  .projectionBaseDraft = std::nullopt};
}

WhatsAppSurfaceProductContract WhatsAppSurfaceProductContractBuilder::build(const WhatsAppComposeFacts& facts,
                                                                            std::string normalizedSurfaceID) {
    const auto& identity = facts.transcriptIdentityEvidence;
    return WhatsAppSurfaceProductContract{
        .surfaceID = std::move(normalizedSurfaceID),
        .revisionId = facts.revisionId,
        .compose = WhatsAppComposeSnapshot{.draft = facts.rawDraft, .transcriptIdentityEvidence = identity},
        .contextEvidence = facts.contextEvidence.map([&](const std::vector<WhatsAppContextTextBlock>& blocks) {
            WhatsAppTranscriptSnapshot snapshot{.identityEvidence = identity, .bubbles = {}};
            snapshot.bubbles.reserve(blocks.size());
            for (const auto& block : blocks) {
                snapshot.bubbles.push_back(
                    WhatsAppBubbleEvidence{.rawText = block.rawText, .proximityRank = block.proximityRank});
            }
            return snapshot;
        })};
}

std::optional<SurfaceContracts<WhatsAppSurfaceProductContract>> WhatsAppNativeMacSurfaceAdapter::contracts(
    const WhatsAppComposeFacts& facts) {
    auto surface = WhatsAppSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    auto product = WhatsAppSurfaceProductContractBuilder::build(facts, surface->surfaceID);
    return SurfaceContracts<WhatsAppSurfaceProductContract>{.product = std::move(product),
                                                            .suggestionSurface = std::move(*surface)};
}

}  // namespace corvaline
