#pragma once

// Whether accepted text may go into a Docs document now. The hand-off's standard rule decides
// most cases over the live read, the current proof and the rendered proof; Docs accepts two more,
// since its accessibility text lags behind typing and sometimes shows a trailing blank the user
// never typed: a retained projection the read has not caught up with, and a live read ahead of
// the projection by an ignorable tail. Pure functions on values.

#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

struct GoogleDocsInjectionProofResolution {
    // Raw values are the case names.
    enum class AcceptedPath { standard,
                              retainedProjected,
                              ignorableLiveDraftReadAhead };

    std::optional<AcceptedPath> acceptedPath{};
    bool standardProofAccepted = false;
    bool retainedProjectedProofAccepted = false;
    bool ignorableLiveDraftReadAheadAccepted = false;
    bool exactAuthoritativeDraftRequired = false;
    // True when no exact draft was required.
    bool exactAuthoritativeDraftConfirmed = true;
    // "none" when accepted.
    std::string rejectionReason = "none";

    bool operator==(const GoogleDocsInjectionProofResolution&) const = default;
};

std::string_view name(GoogleDocsInjectionProofResolution::AcceptedPath path);
template <> struct RawValueCases<GoogleDocsInjectionProofResolution::AcceptedPath> {
    using P = GoogleDocsInjectionProofResolution::AcceptedPath;
    static constexpr std::array all{P::standard, P::retainedProjected, P::ignorableLiveDraftReadAhead};
};

struct GoogleDocsInjectionProofRequirement {
    struct StandardProofs {
        bool operator==(const StandardProofs&) const = default;
    };
    // The live read and the current proof must both show exactly this draft.
    struct ExactAuthoritativePriorDraft {
        std::string draft;
        bool operator==(const ExactAuthoritativePriorDraft&) const = default;
    };
    CaseVariant<StandardProofs, ExactAuthoritativePriorDraft> value;

    static GoogleDocsInjectionProofRequirement standardProofs();
    static GoogleDocsInjectionProofRequirement exactAuthoritativePriorDraft(std::string draft);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsInjectionProofRequirement&) const = default;
};
extern template class CaseVariant<
    GoogleDocsInjectionProofRequirement::StandardProofs,
    GoogleDocsInjectionProofRequirement::ExactAuthoritativePriorDraft>;

namespace GoogleDocsInjectionProofResolver {

// The standard path, else the retained projected path, else the read-ahead path.
bool canInject(const SuggestionSurfaceState& liveSurface, const SuggestionSurfaceState& currentProof,
               const SuggestionSurfaceState& renderedProof);

// The same paths with which one accepted, or the first failed check as the reason; an exact prior
// draft is confirmed only by a live read, and then only the standard path may accept.
GoogleDocsInjectionProofResolution resolve(const SuggestionSurfaceState& liveSurface,
                                           const SuggestionSurfaceState& currentProof,
                                           const SuggestionSurfaceState& renderedProof,
                                           const GoogleDocsInjectionProofRequirement& requirement);

}  // namespace GoogleDocsInjectionProofResolver

}  // namespace corvaline
