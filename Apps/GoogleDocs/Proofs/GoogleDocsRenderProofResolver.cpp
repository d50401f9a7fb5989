#include "Apps/GoogleDocs/Proofs/GoogleDocsRenderProofResolver.h"

#include "Apps/GoogleDocs/Proofs/GoogleDocsDraftProofCompatibility.h"
#include "Apps/GoogleDocs/Proofs/GoogleDocsSuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionRenderProofResolver.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <cmath>

namespace corvaline {

std::string_view name(GoogleDocsRenderProofSource source) {
    switch (source) {
        case GoogleDocsRenderProofSource::liveSurface: return "liveSurface";
        case GoogleDocsRenderProofSource::authorizedProofWithLaggingLiveDraft: return "authorizedProofWithLaggingLiveDraft";
        case GoogleDocsRenderProofSource::authorizedProofWithLiveDraftReadAhead:
            return "authorizedProofWithLiveDraftReadAhead";
        case GoogleDocsRenderProofSource::authorizedProofWithMissingLiveSurface:
            return "authorizedProofWithMissingLiveSurface";
        case GoogleDocsRenderProofSource::authorizedProjectedProof: return "authorizedProjectedProof";
    }
    return "liveSurface";
}

std::string_view name(GoogleDocsRenderPlacementSource source) {
    switch (source) {
        case GoogleDocsRenderPlacementSource::livePlacementProof: return "livePlacementProof";
        case GoogleDocsRenderPlacementSource::currentSurface: return "currentSurface";
        case GoogleDocsRenderPlacementSource::exactLocalProjection: return "exactLocalProjection";
    }
    return "currentSurface";
}

namespace {

namespace bytes = SuggestionTextBytes;
using State = SuggestionSurfaceState;
using Source = GoogleDocsRenderProofSource;
using PlacementSource = GoogleDocsRenderPlacementSource;
using Resolution = GoogleDocsRenderProofResolution;
using CurrentRead = std::optional<State>;
using LiveProof = std::optional<GoogleDocsPlacementProof>;

bool compatible(const SuggestionPlacement& candidate, const SuggestionPlacement& reference) {
    return GoogleDocsSuggestionPlacementCompatibility::hasCompatiblePositionAndStyle(candidate, reference);
}

bool isProjected(const State& state) { return state.proofKind == SuggestionSurfaceProofKind::projected; }

// A non-empty projection base with which the expected draft starts.
const SharedText* usableBase(const State& proof, std::string_view expectedDraft) {
    const auto& base = proof.projectionBaseDraft;
    if (!base || base->empty() || !bytes::hasPrefix(expectedDraft, *base)) return nullptr;
    return &*base;
}

// The live proof of this surface, when there is one.
const SuggestionPlacement* livePlacementFor(const LiveProof& live, std::string_view surfaceID) {
    return live && sameSuggestionString(live->surfaceID, surfaceID) ? &live->placement : nullptr;
}

State withPlacement(const State& surface, const SuggestionPlacement& placement) {
    State placed = surface;
    placed.placementReadiness = SuggestionPlacementReadiness::ready(placement);
    return placed;
}

Resolution resolution(const State& trusted, const SuggestionPlacement& placement, Source source,
                      PlacementSource placementSource, const CurrentRead& current, const LiveProof& live) {
    return Resolution{.surface = withPlacement(trusted, placement),
                      .renderPlacement = placement,
                      .source = source,
                      .renderPlacementSource = placementSource,
                      .currentSurface = current,
                      .livePlacementProof = live};
}

// The live proof's placement, else the current read's, whichever first agrees with the trusted
// surface's placement.
std::optional<Resolution> placementChoice(const State& trusted, Source source, const CurrentRead& current,
                                          const LiveProof& live) {
    const auto* trustedPlacement = trusted.readyPlacement();
    if (!trustedPlacement) return std::nullopt;
    if (const auto* livePlacement = livePlacementFor(live, trusted.surfaceID);
        livePlacement && compatible(*livePlacement, *trustedPlacement)) {
        return resolution(trusted, *livePlacement, source, PlacementSource::livePlacementProof, current, live);
    }
    if (current && sameSuggestionString(current->surfaceID, trusted.surfaceID)) {
        if (const auto* currentPlacement = current->readyPlacement();
            currentPlacement && compatible(*currentPlacement, *trustedPlacement)) {
            return resolution(trusted, *currentPlacement, source, PlacementSource::currentSurface, current, live);
        }
    }
    return std::nullopt;
}

// The current read shows the base and part, but not all, of what was typed after it.
bool canUseAuthorizedProofWhenRenderReadLags(const State& proof, std::string_view expectedDraft, const State& current) {
    if (!isProjected(proof) || !sameSuggestionString(proof.surfaceID, current.surfaceID)) return false;
    if (!proof.canInject || !current.canInject) return false;
    const auto* proofPlacement = proof.readyPlacement();
    const auto* currentPlacement = current.readyPlacement();
    if (!proofPlacement || !currentPlacement || !compatible(*currentPlacement, *proofPlacement)) return false;
    const SharedText* base = usableBase(proof, expectedDraft);
    if (!base) return false;
    const std::string_view currentDraft = current.draft;
    return currentDraft.size() >= base->size() && bytes::hasPrefix(currentDraft, *base) &&
           bytes::hasPrefix(expectedDraft, currentDraft) && currentDraft.size() < expectedDraft.size();
}

bool within(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// The projected caret sits further right on the same line of the same field, and the room left
// on the line shrank by what the caret moved.
bool isValidatedForwardInlineProjection(const SuggestionPlacement& projected, const SuggestionPlacement& anchor) {
    const SuggestionRect projectedFrame = projected.composeFrame.standardized();
    const SuggestionRect anchorFrame = anchor.composeFrame.standardized();
    const SuggestionRect projectedCaret = projected.caretRect.standardized();
    const SuggestionRect anchorCaret = anchor.caretRect.standardized();
    if (!within(projectedFrame.x, anchorFrame.x, 0.75) || !within(projectedFrame.y, anchorFrame.y, 0.75) ||
        !within(projectedFrame.width, anchorFrame.width, 0.75) ||
        !within(projectedFrame.height, anchorFrame.height, 0.75)) {
        return false;
    }
    if (!within(projectedCaret.y, anchorCaret.y, 0.75) || !within(projectedCaret.width, anchorCaret.width, 0.75) ||
        !within(projectedCaret.height, anchorCaret.height, 0.75)) {
        return false;
    }
    const double advance = projectedCaret.x - anchorCaret.x;
    const double shrink = anchor.remainingInlineWidth - projected.remainingInlineWidth;
    return advance > 0.75 && shrink > 0 && within(advance, shrink, 1);
}

bool currentDraftIsCompatibleWithProjectedProof(std::string_view currentDraft, std::string_view expectedDraft,
                                                std::string_view base) {
    if (bytes::equals(currentDraft, expectedDraft)) return true;
    return bytes::hasPrefix(expectedDraft, currentDraft) && currentDraft.size() >= base.size() &&
           bytes::hasPrefix(currentDraft, base) && currentDraft.size() < expectedDraft.size();
}

// What the fallbacks anchor the proof's placement to: the current read's placement, else a live
// proof of the surface.
const SuggestionPlacement* fallbackAnchor(const State& proof, const State& current, const LiveProof& live) {
    if (const auto* currentPlacement = current.readyPlacement()) return currentPlacement;
    return livePlacementFor(live, proof.surfaceID);
}

std::optional<Resolution> authorizedFallback(const State& proof, std::string_view expectedDraft, const State& current,
                                             const CurrentRead& currentRead, const LiveProof& live) {
    const SuggestionPlacement& proofPlacement = *proof.readyPlacement();
    if (canUseAuthorizedProofWhenRenderReadLags(proof, expectedDraft, current)) {
        const SuggestionPlacement* anchor = current.readyPlacement();
        if (live) {
            // A live proof that disagrees ends the fallback; the read's placement is not tried.
            anchor = livePlacementFor(live, proof.surfaceID);
            if (!anchor || !compatible(*anchor, proofPlacement)) return std::nullopt;
        }
        if (isValidatedForwardInlineProjection(proofPlacement, *anchor)) {
            return Resolution{.surface = proof,
                              .renderPlacement = proofPlacement,
                              .source = Source::authorizedProofWithLaggingLiveDraft,
                              .renderPlacementSource = PlacementSource::exactLocalProjection,
                              .currentSurface = currentRead,
                              .livePlacementProof = live};
        }
        return placementChoice(proof, Source::authorizedProofWithLaggingLiveDraft, currentRead, live);
    }
    if (!isProjected(proof)) return std::nullopt;

    const SharedText* base = usableBase(proof, expectedDraft);
    const bool sameSurface = sameSuggestionString(proof.surfaceID, current.surfaceID);
    const SuggestionPlacement* anchor = fallbackAnchor(proof, current, live);
    const bool anchorAgrees = anchor && compatible(*anchor, proofPlacement);
    const bool injectable = proof.canInject && current.canInject;

    if (sameSurface && injectable && base &&
        GoogleDocsDraftProofCompatibility::hasIgnorableLiveDraftReadAhead(current.draft, expectedDraft) &&
        anchorAgrees) {
        return placementChoice(proof, Source::authorizedProofWithLiveDraftReadAhead, currentRead, live);
    }
    if (injectable && base && sameSurface &&
        currentDraftIsCompatibleWithProjectedProof(current.draft, expectedDraft, *base) && anchorAgrees) {
        return placementChoice(proof, Source::authorizedProjectedProof, currentRead, live);
    }
    return std::nullopt;
}

// The decision without the final width check; `handoff` is the hand-off rule's answer, asked
// only when there is a current read.
std::optional<Resolution> resolveWithoutFinalFitValidation(const State& proof, std::string_view expectedDraft,
                                                           const CurrentRead& current, const LiveProof& live,
                                                           const std::optional<SuggestionRenderProofResolution>& handoff) {
    const auto* proofPlacement = proof.readyPlacement();
    if (!bytes::equals(proof.draft, expectedDraft) || !proof.canInject || !proofPlacement) return std::nullopt;
    if (!current) {
        const auto* livePlacement = livePlacementFor(live, proof.surfaceID);
        if (!livePlacement || !compatible(*livePlacement, *proofPlacement)) return std::nullopt;
        return resolution(proof, *livePlacement, Source::authorizedProofWithMissingLiveSurface,
                          PlacementSource::livePlacementProof, std::nullopt, live);
    }
    if (const auto* ready = handoff->as<SuggestionRenderProofResolution::Ready>()) {
        if (bytes::equals(current->draft, expectedDraft)) {
            return placementChoice(*current, Source::liveSurface, current, live);
        }
        // How the hand-off rule accepts a projected proof over a lagging read.
        if (ready->surface == proof) return authorizedFallback(proof, expectedDraft, *current, current, live);
        return placementChoice(ready->surface, Source::liveSurface, current, live);
    }
    if (const auto* changed = handoff->as<SuggestionRenderProofResolution::PlacementChanged>()) {
        return placementChoice(changed->surface, Source::liveSurface, current, live);
    }
    return authorizedFallback(proof, expectedDraft, *current, current, live);
}

}  // namespace

GoogleDocsRenderProofAttempt GoogleDocsRenderProofResolver::resolveAttempt(
    const SuggestionSurfaceState& surfaceProof, std::string_view expectedDraft,
    const std::optional<SuggestionSurfaceState>& currentSurface,
    const std::optional<GoogleDocsPlacementProof>& livePlacementProof, double requiredInlineWidth) {
    using Rejection = SuggestionRenderProofRejection;
    const auto* proofPlacement = surfaceProof.readyPlacement();
    const bool passesPrecondition =
        surfaceProof.canInject && proofPlacement && bytes::equals(surfaceProof.draft, expectedDraft);
    // Asked once, and only where a decision or a rejection reads it.
    std::optional<SuggestionRenderProofResolution> handoff;
    if (passesPrecondition && currentSurface) {
        handoff = SuggestionRenderProofResolver::resolve(surfaceProof, expectedDraft, currentSurface,
                                                         requiredInlineWidth);
    }

    const auto resolved =
        resolveWithoutFinalFitValidation(surfaceProof, expectedDraft, currentSurface, livePlacementProof, handoff);
    if (resolved && proofPlacement &&
        SuggestionRenderPlacementCompatibility::isCompatible(resolved->renderPlacement, *proofPlacement,
                                                             requiredInlineWidth)) {
        return GoogleDocsRenderProofAttempt::ready(*resolved);
    }
    if (resolved && bytes::equals(resolved->surface.draft, expectedDraft) && resolved->surface.canInject) {
        State changed = resolved->surface;
        changed.placementReadiness = SuggestionPlacementReadiness::ready(resolved->renderPlacement);
        changed.canInject = true;
        return GoogleDocsRenderProofAttempt::placementChanged(std::move(changed));
    }

    if (!surfaceProof.canInject) return GoogleDocsRenderProofAttempt::rejected(Rejection::surfaceCannotRender);
    if (!proofPlacement) return GoogleDocsRenderProofAttempt::rejected(Rejection::surfacePlacementMissing);
    if (!bytes::equals(surfaceProof.draft, expectedDraft)) {
        return GoogleDocsRenderProofAttempt::rejected(isProjected(surfaceProof) ? Rejection::projectedDraftMismatch
                                                                                : Rejection::expectedDraftMismatch);
    }
    if (!currentSurface) return GoogleDocsRenderProofAttempt::rejected(Rejection::currentSurfaceMissing);
    if (const auto* rejected = handoff->as<SuggestionRenderProofResolution::Rejected>()) {
        return GoogleDocsRenderProofAttempt::rejected(rejected->rejection);
    }
    return GoogleDocsRenderProofAttempt::rejected(Rejection::placementChangedRequiresRefit);
}

GoogleDocsRenderProofAttempt GoogleDocsRenderProofAttempt::ready(GoogleDocsRenderProofResolution resolution) {
    return {Ready{std::move(resolution)}};
}

GoogleDocsRenderProofAttempt GoogleDocsRenderProofAttempt::placementChanged(SuggestionSurfaceState surface) {
    return {PlacementChanged{std::move(surface)}};
}

GoogleDocsRenderProofAttempt GoogleDocsRenderProofAttempt::rejected(SuggestionRenderProofRejection rejection) {
    return {Rejected{rejection}};
}

template class CaseVariant<
    GoogleDocsRenderProofAttempt::Ready, GoogleDocsRenderProofAttempt::PlacementChanged,
    GoogleDocsRenderProofAttempt::Rejected>;

}  // namespace corvaline
