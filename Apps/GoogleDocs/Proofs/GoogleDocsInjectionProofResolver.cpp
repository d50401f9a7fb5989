#include "Apps/GoogleDocs/Proofs/GoogleDocsInjectionProofResolver.h"

#include "Apps/GoogleDocs/Proofs/GoogleDocsDraftProofCompatibility.h"
#include "Apps/GoogleDocs/Proofs/GoogleDocsSuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

using AcceptedPath = GoogleDocsInjectionProofResolution::AcceptedPath;

std::string_view name(AcceptedPath path) {
    switch (path) {
        case AcceptedPath::standard: return "standard";
        case AcceptedPath::retainedProjected: return "retainedProjected";
        case AcceptedPath::ignorableLiveDraftReadAhead: return "ignorableLiveDraftReadAhead";
    }
    return "standard";
}

namespace {

namespace bytes = SuggestionTextBytes;
namespace placements = GoogleDocsSuggestionPlacementCompatibility;
using State = SuggestionSurfaceState;

bool sameSurfaces(const State& live, const State& current, const State& rendered) {
    return sameSuggestionString(live.surfaceID, current.surfaceID) &&
           sameSuggestionString(rendered.surfaceID, current.surfaceID);
}

bool allCanInject(const State& live, const State& current, const State& rendered) {
    return live.canInject && current.canInject && rendered.canInject;
}

bool isProjected(const State& state) { return state.proofKind == SuggestionSurfaceProofKind::projected; }

// The current draft is the rendered one and extends a non-empty projection base.
bool extendsItsProjectionBase(const State& current, const State& rendered) {
    const auto& base = current.projectionBaseDraft;
    return bytes::equals(current.draft, rendered.draft) && base && !base->empty() &&
           bytes::hasPrefix(current.draft, *base);
}

bool currentFitsRendered(const State& current, const State& rendered) {
    const auto* currentPlacement = current.readyPlacement();
    const auto* renderedPlacement = rendered.readyPlacement();
    return currentPlacement && renderedPlacement &&
           placements::isCompatibleForInjection(*currentPlacement, *renderedPlacement);
}

bool standardPathAccepts(const State& live, const State& current, const State& rendered) {
    return SuggestionInjectionProofResolver::canInject(live, current, rendered,
                                                       placements::isCompatibleForInjection);
}

// The live read equals the projection, lags behind it but already shows its base, or runs ahead
// of it by an ignorable tail.
bool liveDraftIsCompatibleWithRetainedProjectedProof(const State& live, const State& current) {
    if (bytes::equals(live.draft, current.draft)) return true;
    const SharedText& base = *current.projectionBaseDraft;
    if (bytes::hasPrefix(current.draft, live.draft) && live.draft.size() >= base.size() &&
        bytes::hasPrefix(live.draft, base)) {
        return true;
    }
    return GoogleDocsDraftProofCompatibility::hasIgnorableLiveDraftReadAhead(live.draft, current.draft);
}

// Both proofs projected and the read not caught up yet; the live placement is not consulted.
bool canInjectRetainedProjectedProof(const State& live, const State& current, const State& rendered) {
    return isProjected(current) && isProjected(rendered) && sameSurfaces(live, current, rendered) &&
           current.revisionId >= rendered.revisionId && allCanInject(live, current, rendered) &&
           extendsItsProjectionBase(current, rendered) && currentFitsRendered(current, rendered) &&
           liveDraftIsCompatibleWithRetainedProjectedProof(live, current);
}

bool canInjectWithIgnorableLiveDraftReadAhead(const State& live, const State& current, const State& rendered) {
    const auto* livePlacement = live.readyPlacement();
    const auto* renderedPlacement = rendered.readyPlacement();
    return isProjected(current) && sameSurfaces(live, current, rendered) && allCanInject(live, current, rendered) &&
           extendsItsProjectionBase(current, rendered) && currentFitsRendered(current, rendered) && livePlacement &&
           placements::isCompatibleForInjection(*livePlacement, *renderedPlacement) &&
           GoogleDocsDraftProofCompatibility::hasIgnorableLiveDraftReadAhead(live.draft, current.draft);
}

std::string rejectionReason(const State& live, const State& current, const State& rendered) {
    if (!sameSuggestionString(live.surfaceID, current.surfaceID)) return "liveSurfaceIDMismatch";
    if (!sameSuggestionString(rendered.surfaceID, current.surfaceID)) return "renderedSurfaceIDMismatch";
    if (!current.canInject) return "currentProofCannotInject";
    if (!rendered.canInject) return "renderedProofCannotInject";
    if (!live.canInject) return "liveSurfaceCannotInject";
    if (!current.readyPlacement()) return "currentPlacementMissing";
    if (!rendered.readyPlacement()) return "renderedPlacementMissing";
    if (!currentFitsRendered(current, rendered)) return "currentRenderedCaretOrCapacityIncompatible";
    if (isProjected(current)) {
        const auto& base = current.projectionBaseDraft;
        if (!base || base->empty()) return "projectionBaseDraftMissing";
        if (!bytes::hasPrefix(current.draft, *base)) return "currentDraftMissingProjectionBasePrefix";
        return "projectedDraftProofPathsRejected";
    }
    if (!bytes::equals(live.draft, current.draft)) return "liveCurrentDraftMismatch";
    const auto* livePlacement = live.readyPlacement();
    if (!livePlacement) return "livePlacementMissing";
    if (!placements::isCompatibleForInjection(*livePlacement, *rendered.readyPlacement())) {
        return "liveRenderedCaretOrCapacityIncompatible";
    }
    // A condition of the standard rule not repeated here, a surrounding-context revision say.
    return "standardLiveProofRejected";
}

GoogleDocsInjectionProofResolution accepted(AcceptedPath path, bool exactDraftRequired) {
    return GoogleDocsInjectionProofResolution{
        .acceptedPath = path,
        .standardProofAccepted = path == AcceptedPath::standard,
        .retainedProjectedProofAccepted = path == AcceptedPath::retainedProjected,
        .ignorableLiveDraftReadAheadAccepted = path == AcceptedPath::ignorableLiveDraftReadAhead,
        .exactAuthoritativeDraftRequired = exactDraftRequired,
    };
}

GoogleDocsInjectionProofResolution rejected(std::string reason, bool exactDraftRequired, bool exactDraftConfirmed) {
    return GoogleDocsInjectionProofResolution{.exactAuthoritativeDraftRequired = exactDraftRequired,
                                              .exactAuthoritativeDraftConfirmed = exactDraftConfirmed,
                                              .rejectionReason = std::move(reason)};
}

std::optional<AcceptedPath> acceptingPath(const State& live, const State& current, const State& rendered) {
    if (standardPathAccepts(live, current, rendered)) return AcceptedPath::standard;
    if (canInjectRetainedProjectedProof(live, current, rendered)) return AcceptedPath::retainedProjected;
    if (canInjectWithIgnorableLiveDraftReadAhead(live, current, rendered)) {
        return AcceptedPath::ignorableLiveDraftReadAhead;
    }
    return std::nullopt;
}

}  // namespace

bool GoogleDocsInjectionProofResolver::canInject(const State& liveSurface, const State& currentProof,
                                                 const State& renderedProof) {
    return acceptingPath(liveSurface, currentProof, renderedProof).has_value();
}

GoogleDocsInjectionProofResolution GoogleDocsInjectionProofResolver::resolve(
    const State& liveSurface, const State& currentProof, const State& renderedProof,
    const GoogleDocsInjectionProofRequirement& requirement) {
    const auto* exact = requirement.as<GoogleDocsInjectionProofRequirement::ExactAuthoritativePriorDraft>();
    if (!exact) {
        if (const auto path = acceptingPath(liveSurface, currentProof, renderedProof)) return accepted(*path, false);
        return rejected(rejectionReason(liveSurface, currentProof, renderedProof), false, true);
    }
    const bool confirmed = liveSurface.proofKind == SuggestionSurfaceProofKind::live &&
                           bytes::equals(liveSurface.draft, exact->draft) &&
                           bytes::equals(currentProof.draft, exact->draft);
    if (!confirmed) return rejected("exactAuthoritativePriorDraftUnconfirmed", true, false);
    if (standardPathAccepts(liveSurface, currentProof, renderedProof)) return accepted(AcceptedPath::standard, true);
    return rejected(rejectionReason(liveSurface, currentProof, renderedProof), true, true);
}

GoogleDocsInjectionProofRequirement GoogleDocsInjectionProofRequirement::standardProofs() { return {StandardProofs{}}; }

GoogleDocsInjectionProofRequirement GoogleDocsInjectionProofRequirement::exactAuthoritativePriorDraft(
    std::string draft) {
    return {ExactAuthoritativePriorDraft{std::move(draft)}};
}

template class CaseVariant<
    GoogleDocsInjectionProofRequirement::StandardProofs,
    GoogleDocsInjectionProofRequirement::ExactAuthoritativePriorDraft>;

}  // namespace corvaline
