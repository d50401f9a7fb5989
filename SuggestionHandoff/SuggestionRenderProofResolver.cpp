#include "SuggestionHandoff/SuggestionRenderProofResolver.h"

#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionPlacementTolerance.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

SuggestionRenderProofResolution SuggestionRenderProofResolution::ready(SuggestionSurfaceState surface) {
    return {Ready{std::move(surface)}};
}

SuggestionRenderProofResolution SuggestionRenderProofResolution::placementChanged(SuggestionSurfaceState surface) {
    return {PlacementChanged{std::move(surface)}};
}

SuggestionRenderProofResolution SuggestionRenderProofResolution::rejected(SuggestionRenderProofRejection rejection) {
    return {Rejected{rejection}};
}

namespace {

using Rejection = SuggestionRenderProofRejection;
using Resolution = SuggestionRenderProofResolution;

Resolution readyOrPlacementChanged(const SuggestionSurfaceState& current, const SuggestionPlacement& currentPlacement,
                                   const SuggestionPlacement& proofPlacement, double requiredInlineWidth) {
    if (SuggestionRenderPlacementCompatibility::isCompatible(currentPlacement, proofPlacement, requiredInlineWidth)) {
        return Resolution::ready(current);
    }
    return Resolution::placementChanged(current);
}

Resolution resolveProjected(const SuggestionSurfaceState& proof, const SuggestionPlacement& proofPlacement,
                            std::string_view expectedDraft, const SuggestionSurfaceState& current,
                            const SuggestionPlacement& currentPlacement, double requiredInlineWidth) {
    namespace bytes = SuggestionTextBytes;
    if (!bytes::equals(proof.draft, expectedDraft)) {
        return Resolution::rejected(Rejection::projectedDraftMismatch);
    }
    if (bytes::equals(current.draft, expectedDraft)) {
        return readyOrPlacementChanged(current, currentPlacement, proofPlacement, requiredInlineWidth);
    }
    // The field must be lagging behind the projection, somewhere between its
    // base draft and the expected draft.
    const auto& base = proof.projectionBaseDraft;
    if (!base || base->empty() || !bytes::hasPrefix(expectedDraft, *base)) {
        return Resolution::rejected(Rejection::projectedSurfaceProofMissing);
    }
    const std::string_view currentDraft = current.draft;
    if (!bytes::hasPrefix(expectedDraft, currentDraft) || currentDraft.size() < base->size() ||
        !bytes::hasPrefix(currentDraft, *base) || currentDraft.size() >= expectedDraft.size()) {
        return Resolution::rejected(
            SuggestionRenderProofResolver::currentSurfaceDraftRejection(expectedDraft, currentDraft));
    }
    if (SuggestionRenderProofResolver::projectedLagPlacementIsCompatible(currentPlacement, proofPlacement,
                                                                         requiredInlineWidth)) {
        return Resolution::ready(proof);
    }
    return Resolution::rejected(Rejection::placementChangedRequiresRefit);
}

}  // namespace

SuggestionRenderProofResolution SuggestionRenderProofResolver::resolve(
    const SuggestionSurfaceState& surfaceProof, std::string_view expectedDraft,
    const std::optional<SuggestionSurfaceState>& currentSurface, double requiredInlineWidth) {
    if (!surfaceProof.canInject) {
        return Resolution::rejected(Rejection::surfaceCannotRender);
    }
    const SuggestionPlacement* proofPlacement = surfaceProof.readyPlacement();
    if (proofPlacement == nullptr) {
        return Resolution::rejected(Rejection::surfacePlacementMissing);
    }
    if (!currentSurface) {
        return Resolution::rejected(Rejection::currentSurfaceMissing);
    }
    const SuggestionSurfaceState& current = *currentSurface;
    if (!sameSuggestionString(current.surfaceID, surfaceProof.surfaceID)) {
        return Resolution::rejected(Rejection::wrongSurface);
    }
    // Only a read that tracks the surroundings can tell that they changed.
    if (current.surroundingContextObservationRevision &&
        surfaceProof.surroundingContextObservationRevision != current.surroundingContextObservationRevision) {
        return Resolution::rejected(Rejection::surroundingContextChanged);
    }
    if (!current.canInject) {
        return Resolution::rejected(Rejection::surfaceCannotRender);
    }
    const SuggestionPlacement* currentPlacement = current.readyPlacement();
    if (currentPlacement == nullptr) {
        return Resolution::rejected(Rejection::surfacePlacementMissing);
    }
    if (surfaceProof.proofKind == SuggestionSurfaceProofKind::projected) {
        return resolveProjected(surfaceProof, *proofPlacement, expectedDraft, current, *currentPlacement,
                                requiredInlineWidth);
    }
    if (!SuggestionTextBytes::equals(surfaceProof.draft, expectedDraft)) {
        return Resolution::rejected(Rejection::expectedDraftMismatch);
    }
    if (!SuggestionTextBytes::equals(current.draft, expectedDraft)) {
        return Resolution::rejected(currentSurfaceDraftRejection(expectedDraft, current.draft));
    }
    return readyOrPlacementChanged(current, *currentPlacement, *proofPlacement, requiredInlineWidth);
}

SuggestionRenderProofRejection SuggestionRenderProofResolver::currentSurfaceDraftRejection(std::string_view expectedDraft,
                                                                                           std::string_view currentDraft) {
    if (SuggestionTextBytes::hasPrefix(expectedDraft, currentDraft) && currentDraft.size() < expectedDraft.size()) {
        return Rejection::currentSurfaceDraftLaggingExpected;
    }
    return Rejection::currentSurfaceDraftDiverged;
}

bool SuggestionRenderProofResolver::projectedLagPlacementIsCompatible(const SuggestionPlacement& live,
                                                                      const SuggestionPlacement& projected,
                                                                      double requiredInlineWidth) {
    using namespace placement_tolerance;
    if (!isUsableWidth(requiredInlineWidth) || !(requiredInlineWidth <= projected.remainingInlineWidth + 0.5)) {
        return false;
    }
    if (!(projected.remainingInlineWidth <= live.remainingInlineWidth + 0.5)) {
        return false;
    }
    if (!fontNamesAgree(live.fontName, projected.fontName) ||
        !numbersAgreeWithin(live.fontSize, projected.fontSize, 0.05) ||
        !numbersAgreeWithin(live.lineHeight, projected.lineHeight, 0.05)) {
        return false;
    }
    if (!rectMeasuresAgree(live.composeFrame, projected.composeFrame, 0.25)) {
        return false;
    }
    const SuggestionRect liveCaret = live.caretRect.standardized();
    const SuggestionRect projectedCaret = projected.caretRect.standardized();
    if (!within(liveCaret.y, projectedCaret.y, 0.25) || !within(liveCaret.width, projectedCaret.width, 0.25) ||
        !within(liveCaret.height, projectedCaret.height, 0.25)) {
        return false;
    }
    return within(live.remainingInlineWidth + live.caretRect.maxX(),
                  projected.remainingInlineWidth + projected.caretRect.maxX(), 0.25);
}

template class CaseVariant<
    SuggestionRenderProofResolution::Ready, SuggestionRenderProofResolution::PlacementChanged,
    SuggestionRenderProofResolution::Rejected>;

}  // namespace corvaline
