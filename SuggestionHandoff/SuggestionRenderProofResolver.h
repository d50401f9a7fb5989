#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// Whether a plan may be drawn against a freshly read surface.
struct SuggestionRenderProofResolution {
    // Render against this proof.
    struct Ready {
        SuggestionSurfaceState surface;
        bool operator==(const Ready&) const = default;
    };
    // The draft still matches but the placement no longer suits the plan: the engine must refit.
    struct PlacementChanged {
        SuggestionSurfaceState surface;
        bool operator==(const PlacementChanged&) const = default;
    };
    struct Rejected {
        SuggestionRenderProofRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    CaseVariant<Ready, PlacementChanged, Rejected> value;

    static SuggestionRenderProofResolution ready(SuggestionSurfaceState surface);
    static SuggestionRenderProofResolution placementChanged(SuggestionSurfaceState surface);
    static SuggestionRenderProofResolution rejected(SuggestionRenderProofRejection rejection);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SuggestionRenderProofResolution&) const = default;
};
extern template class CaseVariant<
    SuggestionRenderProofResolution::Ready, SuggestionRenderProofResolution::PlacementChanged,
    SuggestionRenderProofResolution::Rejected>;

// The last-moment check every output executor makes before it draws ghost text.
namespace SuggestionRenderProofResolver {

// `surfaceProof` is the proof the render was planned against, `currentSurface`
// the field as just read (absent when it could not be read). A live proof
// renders against the current surface when both drafts are the expected draft.
// A projected proof renders against the current surface once the app has caught
// up, and against the projection itself while the field still lags behind it
// on the same line.
SuggestionRenderProofResolution resolve(const SuggestionSurfaceState& surfaceProof, std::string_view expectedDraft,
                                        const std::optional<SuggestionSurfaceState>& currentSurface,
                                        double requiredInlineWidth);

// Lagging when the current draft is a proper byte prefix of the expected one, otherwise diverged.
SuggestionRenderProofRejection currentSurfaceDraftRejection(std::string_view expectedDraft,
                                                            std::string_view currentDraft);

// While the field lags behind a projection: the live and projected placements
// are on the same line in the same style and end the line at the same place; only
// the caret's x may differ, as the projected caret has advanced over the typed text.
bool projectedLagPlacementIsCompatible(const SuggestionPlacement& live, const SuggestionPlacement& projected,
                                       double requiredInlineWidth);

}  // namespace SuggestionRenderProofResolver

}  // namespace corvaline
