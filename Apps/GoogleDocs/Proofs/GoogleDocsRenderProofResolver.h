#pragma once

// Whether a Docs display plan may be drawn, and where. The hand-off's render rule accepts a
// render only when a current read agrees with the plan; a Docs read can lag behind typing, so
// this rule also trusts the projected proof itself while the read lags behind it, runs ahead of
// it by an ignorable tail or is missing altogether, provided the geometry agrees. It then picks
// the placement to draw at and checks that the suggestion still fits there. A pure rule: every
// input is a value the caller read before.

#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionRenderRejectionReason.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string_view>
#include <variant>

namespace corvaline {

// Why the render is trusted. Raw values are the case names.
enum class GoogleDocsRenderProofSource {
    // The hand-off rule accepted the current read.
    liveSurface,
    // The read shows the projection base and part, but not all, of what was typed since.
    authorizedProofWithLaggingLiveDraft,
    // The read is the expected draft and an ignorable tail.
    authorizedProofWithLiveDraftReadAhead,
    // No read; a live placement proof of the surface agrees with the proof's placement.
    authorizedProofWithMissingLiveSurface,
    // The hand-off rule refused, yet the read lies between the base and the expected draft.
    authorizedProjectedProof,
};
std::string_view name(GoogleDocsRenderProofSource source);
template <> struct RawValueCases<GoogleDocsRenderProofSource> {
    using S = GoogleDocsRenderProofSource;
    static constexpr std::array all{S::liveSurface, S::authorizedProofWithLaggingLiveDraft,
                                    S::authorizedProofWithLiveDraftReadAhead, S::authorizedProofWithMissingLiveSurface,
                                    S::authorizedProjectedProof};
};

// Where the render placement comes from. Raw values are the case names.
enum class GoogleDocsRenderPlacementSource {
    livePlacementProof,
    currentSurface,
    // The projected proof's own placement: a forward inline projection of the anchor's.
    exactLocalProjection,
};
std::string_view name(GoogleDocsRenderPlacementSource source);
template <> struct RawValueCases<GoogleDocsRenderPlacementSource> {
    using S = GoogleDocsRenderPlacementSource;
    static constexpr std::array all{S::livePlacementProof, S::currentSurface, S::exactLocalProjection};
};

struct GoogleDocsRenderProofResolution {
    // The trusted surface with the render placement as its placement.
    SuggestionSurfaceState surface;
    SuggestionPlacement renderPlacement;
    GoogleDocsRenderProofSource source = GoogleDocsRenderProofSource::liveSurface;
    GoogleDocsRenderPlacementSource renderPlacementSource = GoogleDocsRenderPlacementSource::currentSurface;
    // Both as the caller gave them, whether used or not.
    std::optional<SuggestionSurfaceState> currentSurface;
    std::optional<GoogleDocsPlacementProof> livePlacementProof;
    bool operator==(const GoogleDocsRenderProofResolution&) const = default;
};

struct GoogleDocsRenderProofAttempt {
    struct Ready {
        GoogleDocsRenderProofResolution resolution;
        bool operator==(const Ready&) const = default;
    };
    // Trusted, but the suggestion as fitted does not fit the chosen placement: the trusted
    // surface with that placement.
    struct PlacementChanged {
        SuggestionSurfaceState surface;
        bool operator==(const PlacementChanged&) const = default;
    };
    struct Rejected {
        SuggestionRenderProofRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    CaseVariant<Ready, PlacementChanged, Rejected> value;

    static GoogleDocsRenderProofAttempt ready(GoogleDocsRenderProofResolution resolution);
    static GoogleDocsRenderProofAttempt placementChanged(SuggestionSurfaceState surface);
    static GoogleDocsRenderProofAttempt rejected(SuggestionRenderProofRejection rejection);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsRenderProofAttempt&) const = default;
};
extern template class CaseVariant<
    GoogleDocsRenderProofAttempt::Ready, GoogleDocsRenderProofAttempt::PlacementChanged,
    GoogleDocsRenderProofAttempt::Rejected>;

namespace GoogleDocsRenderProofResolver {

GoogleDocsRenderProofAttempt resolveAttempt(const SuggestionSurfaceState& surfaceProof, std::string_view expectedDraft,
                                            const std::optional<SuggestionSurfaceState>& currentSurface,
                                            const std::optional<GoogleDocsPlacementProof>& livePlacementProof,
                                            double requiredInlineWidth);

}  // namespace GoogleDocsRenderProofResolver

}  // namespace corvaline
