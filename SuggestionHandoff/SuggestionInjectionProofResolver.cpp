#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

namespace bytes = SuggestionTextBytes;
using PlacementCompatibility = SuggestionInjectionProofResolver::PlacementCompatibility;

bool placementsCompatible(const PlacementCompatibility& compatible, const SuggestionPlacement& current,
                          const SuggestionPlacement& rendered) {
    return compatible && compatible(current, rendered);
}

bool canInjectProjected(const SuggestionSurfaceState& live, const SuggestionSurfaceState& current,
                        const SuggestionSurfaceState& rendered, const PlacementCompatibility& compatible) {
    const SuggestionPlacement* currentPlacement = current.readyPlacement();
    const SuggestionPlacement* renderedPlacement = rendered.readyPlacement();
    const SuggestionPlacement* livePlacement = live.readyPlacement();
    if (currentPlacement == nullptr || renderedPlacement == nullptr || livePlacement == nullptr) {
        return false;
    }
    if (!current.canInject || !rendered.canInject || !live.canInject) {
        return false;
    }
    if (!sameSuggestionString(live.surfaceID, current.surfaceID) ||
        !sameSuggestionString(rendered.surfaceID, current.surfaceID)) {
        return false;
    }
    if (!placementsCompatible(compatible, *currentPlacement, *renderedPlacement) ||
        !placementsCompatible(compatible, *livePlacement, *renderedPlacement)) {
        return false;
    }
    if (bytes::equals(current.draft, live.draft) && bytes::equals(current.draft, rendered.draft)) {
        return true;
    }
    // The live field lags behind the projection: it must lie between the
    // projection's base draft and the projected draft, and the suggestion must
    // have been rendered against the projection or an earlier state of it.
    const auto& base = current.projectionBaseDraft;
    if (!base || base->empty() || !bytes::hasPrefix(current.draft, *base)) {
        return false;
    }
    if (live.draft.size() < base->size() || !bytes::hasPrefix(live.draft, *base) ||
        !bytes::hasPrefix(current.draft, live.draft)) {
        return false;
    }
    return bytes::equals(rendered.draft, current.draft) || bytes::hasPrefix(current.draft, rendered.draft);
}

bool canInjectLive(const SuggestionSurfaceState& live, const SuggestionSurfaceState& current,
                   const SuggestionSurfaceState& rendered, const PlacementCompatibility& compatible) {
    const SuggestionPlacement* currentPlacement = current.readyPlacement();
    const SuggestionPlacement* renderedPlacement = rendered.readyPlacement();
    if (currentPlacement == nullptr || renderedPlacement == nullptr) {
        return false;
    }
    if (!sameSuggestionString(live.surfaceID, current.surfaceID) ||
        !sameSuggestionString(rendered.surfaceID, current.surfaceID)) {
        return false;
    }
    if (!bytes::equals(current.draft, live.draft)) {
        return false;
    }
    if (!current.canInject || !rendered.canInject || !live.canInject) {
        return false;
    }
    if (!placementsCompatible(compatible, *currentPlacement, *renderedPlacement)) {
        return false;
    }
    // The rendered draft is not compared: after earlier Tabs the field has moved
    // on from it, and the current proof already vouches for the field.
    const SuggestionPlacement* livePlacement = live.readyPlacement();
    return livePlacement != nullptr && placementsCompatible(compatible, *livePlacement, *renderedPlacement);
}

}  // namespace

bool SuggestionInjectionProofResolver::canInject(const SuggestionSurfaceState& liveSurface,
                                                 const SuggestionSurfaceState& currentProof,
                                                 const SuggestionSurfaceState& renderedProof,
                                                 const PlacementCompatibility& placementCompatibility) {
    if (const auto& liveRevision = liveSurface.surroundingContextObservationRevision) {
        if (currentProof.surroundingContextObservationRevision != liveRevision ||
            renderedProof.surroundingContextObservationRevision != liveRevision) {
            return false;
        }
    }
    if (currentProof.proofKind == SuggestionSurfaceProofKind::projected) {
        return canInjectProjected(liveSurface, currentProof, renderedProof, placementCompatibility);
    }
    return canInjectLive(liveSurface, currentProof, renderedProof, placementCompatibility);
}

}  // namespace corvaline
