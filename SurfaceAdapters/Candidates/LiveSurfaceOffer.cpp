#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"

#include <utility>

namespace corvaline {

bool LiveSurfaceOffer::caretAtEnd(const SurfaceTextRange& selection, std::string_view draft) {
    return selection.length == 0 && selection.location == static_cast<int64_t>(text::utf16Length(draft));
}

std::optional<std::string> LiveSurfaceOffer::surfaceID(std::string_view surfaceID, const SurfaceTextRange& selection,
                                                       std::string_view draft) {
    auto normalized = SurfaceAdapterSurfaceID::normalized(surfaceID);
    if (!normalized || !caretAtEnd(selection, draft)) return std::nullopt;
    return normalized;
}

SuggestionSurfaceState LiveSurfaceOffer::state(std::string surfaceID, uint64_t revisionId, SharedText draft,
                                               std::optional<SuggestionPlacement> placement) {
    return SuggestionSurfaceState{.surfaceID = std::move(surfaceID),
                                  .revisionId = revisionId,
                                  .surroundingContextObservationRevision = std::nullopt,
                                  .draft = std::move(draft),
                                  .placementReadiness = SuggestionPlacementReadiness::forPlacement(std::move(placement)),
                                  .canInject = true,
                                  .proofKind = SuggestionSurfaceProofKind::live,
                                  .projectionBaseDraft = std::nullopt};
}

std::optional<SuggestionSurfaceState> LiveSurfaceOffer::offered(std::string_view surfaceID,
                                                                const SurfaceTextRange& selection, uint64_t revisionId,
                                                                std::string draft,
                                                                std::optional<SuggestionPlacement> placement) {
    auto offeredID = LiveSurfaceOffer::surfaceID(surfaceID, selection, draft);
    if (!offeredID) return std::nullopt;
    return state(std::move(*offeredID), revisionId, std::move(draft), std::move(placement));
}

}  // namespace corvaline
