#pragma once

#include <optional>

#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// What one render did. The named results set one field each; the memberwise
// form accepts any combination.
struct SuggestionRenderResult {
    // Present when the ghost text was shown: the proof it was shown against.
    std::optional<SuggestionSurfaceState> renderedSurfaceProof;
    // Present when the render found the placement moved: the field as it is now.
    std::optional<SuggestionSurfaceState> changedPlacementSurfaceProof;
    std::optional<SuggestionRenderRejectionReason> rejectionReason;
    // The commit had already been used, or the render was cancelled before it changed the screen.
    bool wasCancelledBeforeCommit = false;

    static SuggestionRenderResult rendered(SuggestionSurfaceState surfaceProof);
    static SuggestionRenderResult placementChanged(SuggestionSurfaceState surfaceProof);
    static SuggestionRenderResult rejected(SuggestionRenderRejectionReason reason);
    // Rejected with renderRejected.
    static SuggestionRenderResult rejected();
    static SuggestionRenderResult cancelledBeforeCommit();

    bool rendered() const { return renderedSurfaceProof.has_value(); }

    bool operator==(const SuggestionRenderResult&) const = default;
};

}  // namespace corvaline
