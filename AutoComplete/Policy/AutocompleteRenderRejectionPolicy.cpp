#include "AutoComplete/Policy/AutocompleteRenderRejectionPolicy.h"

#include <type_traits>
#include <variant>

namespace corvaline {

std::string_view name(AutocompleteRenderRejectionRecovery recovery) {
    switch (recovery) {
        case AutocompleteRenderRejectionRecovery::surfaceSettling:
            return "surfaceSettling";
        case AutocompleteRenderRejectionRecovery::requiresRefit:
            return "requiresRefit";
        case AutocompleteRenderRejectionRecovery::definitiveContradiction:
            return "definitiveContradiction";
    }
    return "definitiveContradiction";
}

std::optional<AutocompleteRenderRejectionRecovery> autocompleteRenderRejectionRecovery(std::string_view rawValue) {
    for (auto recovery : {AutocompleteRenderRejectionRecovery::surfaceSettling,
                          AutocompleteRenderRejectionRecovery::requiresRefit,
                          AutocompleteRenderRejectionRecovery::definitiveContradiction}) {
        if (rawValue == name(recovery)) return recovery;
    }
    return std::nullopt;
}

namespace AutocompleteRenderRejectionPolicy {

AutocompleteRenderRejectionRecovery recovery(SuggestionRenderProofRejection rejection) {
    using Rejection = SuggestionRenderProofRejection;
    switch (rejection) {
        case Rejection::currentSurfaceMissing:
        case Rejection::surfaceCannotRender:
        case Rejection::surfacePlacementMissing:
        case Rejection::currentSurfaceDraftLaggingExpected:
            return AutocompleteRenderRejectionRecovery::surfaceSettling;
        case Rejection::placementChangedRequiresRefit:
            return AutocompleteRenderRejectionRecovery::requiresRefit;
        case Rejection::wrongSurface:
        case Rejection::expectedDraftMismatch:
        case Rejection::projectedDraftMismatch:
        case Rejection::projectedSurfaceProofMissing:
        case Rejection::currentSurfaceDraftDiverged:
        case Rejection::surroundingContextChanged:
            return AutocompleteRenderRejectionRecovery::definitiveContradiction;
    }
    return AutocompleteRenderRejectionRecovery::definitiveContradiction;
}

template <class Case, class... Cases>
constexpr bool isOneOf = (std::is_same_v<Case, Cases> || ...);

AutocompleteRenderRejectionRecovery recovery(const SuggestionRenderRejectionReason& reason) {
    using Reason = SuggestionRenderRejectionReason;
    return std::visit(
        [](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Reason::RenderProof>) {
                return recovery(value.rejection);
            } else if constexpr (isOneOf<Case, Reason::MissingPlacement, Reason::CannotInject, Reason::SurfaceReadMissing,
                                         Reason::SupersededRenderClearedPriorDisplay,
                                         Reason::InputReplayRequiredClear>) {
                return AutocompleteRenderRejectionRecovery::surfaceSettling;
            } else {
                static_assert(isOneOf<Case, Reason::SurfaceIDMismatch, Reason::RevisionMismatch,
                                      Reason::ExpectedDraftMismatch, Reason::RenderRejected, Reason::RenderProofRejected,
                                      Reason::OverlayRejected, Reason::InvalidRenderedSurfaceProof>,
                              "every refusal has its recovery");
                return AutocompleteRenderRejectionRecovery::definitiveContradiction;
            }
        },
        reason.value);
}

}  // namespace AutocompleteRenderRejectionPolicy

}  // namespace corvaline
