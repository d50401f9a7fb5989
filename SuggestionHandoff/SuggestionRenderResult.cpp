#include "SuggestionHandoff/SuggestionRenderResult.h"

namespace corvaline {

SuggestionRenderResult SuggestionRenderResult::rendered(SuggestionSurfaceState surfaceProof) {
    return {
        .renderedSurfaceProof = std::move(surfaceProof),
        .changedPlacementSurfaceProof = std::nullopt,
        .rejectionReason = std::nullopt,
        .wasCancelledBeforeCommit = false,
    };
}

SuggestionRenderResult SuggestionRenderResult::placementChanged(SuggestionSurfaceState surfaceProof) {
    return {
        .renderedSurfaceProof = std::nullopt,
        .changedPlacementSurfaceProof = std::move(surfaceProof),
        .rejectionReason = std::nullopt,
        .wasCancelledBeforeCommit = false,
    };
}

SuggestionRenderResult SuggestionRenderResult::rejected(SuggestionRenderRejectionReason reason) {
    return {
        .renderedSurfaceProof = std::nullopt,
        .changedPlacementSurfaceProof = std::nullopt,
        .rejectionReason = std::move(reason),
        .wasCancelledBeforeCommit = false,
    };
}

SuggestionRenderResult SuggestionRenderResult::rejected() {
    return rejected(SuggestionRenderRejectionReason::renderRejected());
}

SuggestionRenderResult SuggestionRenderResult::cancelledBeforeCommit() {
    return {
        .renderedSurfaceProof = std::nullopt,
        .changedPlacementSurfaceProof = std::nullopt,
        .rejectionReason = std::nullopt,
        .wasCancelledBeforeCommit = true,
    };
}

}  // namespace corvaline
