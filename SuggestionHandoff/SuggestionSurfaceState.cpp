#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

std::string_view name(SuggestionSurfaceProofKind kind) {
    switch (kind) {
        case SuggestionSurfaceProofKind::live:
            return "live";
        case SuggestionSurfaceProofKind::projected:
            return "projected";
    }
    return "live";
}

std::optional<SuggestionSurfaceProofKind> suggestionSurfaceProofKind(std::string_view rawValue) {
    for (auto kind : {SuggestionSurfaceProofKind::live, SuggestionSurfaceProofKind::projected}) {
        if (rawValue == name(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

SuggestionRect SuggestionRect::standardized() const {
    SuggestionRect result = *this;
    if (result.width < 0) {
        result.x += result.width;
        result.width = -result.width;
    }
    if (result.height < 0) {
        result.y += result.height;
        result.height = -result.height;
    }
    return result;
}

double SuggestionRect::maxX() const {
    const SuggestionRect standard = standardized();
    return standard.x + standard.width;
}

bool SuggestionPlacement::operator==(const SuggestionPlacement& other) const {
    if (composeFrame != other.composeFrame || caretRect != other.caretRect ||
        remainingInlineWidth != other.remainingInlineWidth || lineHeight != other.lineHeight ||
        fontSize != other.fontSize) {
        return false;
    }
    if (fontName.has_value() != other.fontName.has_value()) {
        return false;
    }
    return !fontName.has_value() || sameSuggestionString(*fontName, *other.fontName);
}

SuggestionPlacementReadiness SuggestionPlacementReadiness::ready(SuggestionPlacement placement) {
    return {Ready{std::move(placement)}};
}

SuggestionPlacementReadiness SuggestionPlacementReadiness::retryableUnavailable() {
    return {RetryableUnavailable{}};
}

SuggestionPlacementReadiness SuggestionPlacementReadiness::definitiveUnavailable() {
    return {DefinitiveUnavailable{}};
}

SuggestionPlacementReadiness SuggestionPlacementReadiness::forPlacement(std::optional<SuggestionPlacement> placement) {
    if (placement) {
        return ready(std::move(*placement));
    }
    return retryableUnavailable();
}

std::optional<SuggestionPlacement> SuggestionPlacementReadiness::placement() const {
    if (const auto* ready = as<Ready>()) {
        return ready->placement;
    }
    return std::nullopt;
}

std::string_view SuggestionPlacementReadiness::diagnosticDescription() const {
    if (is<Ready>()) {
        return "ready";
    }
    if (is<RetryableUnavailable>()) {
        return "retryableUnavailable";
    }
    return "definitiveUnavailable";
}

std::optional<SuggestionPlacement> SuggestionSurfaceState::placement() const {
    return placementReadiness.placement();
}

const SuggestionPlacement* SuggestionSurfaceState::readyPlacement() const {
    const auto* ready = placementReadiness.as<SuggestionPlacementReadiness::Ready>();
    return ready != nullptr ? &ready->placement : nullptr;
}

bool SuggestionSurfaceState::operator==(const SuggestionSurfaceState& other) const {
    return sameSuggestionString(surfaceID, other.surfaceID) && revisionId == other.revisionId &&
           surroundingContextObservationRevision == other.surroundingContextObservationRevision &&
           SuggestionTextBytes::equals(draft, other.draft) && placementReadiness == other.placementReadiness &&
           canInject == other.canInject && proofKind == other.proofKind &&
           SuggestionTextBytes::equals(projectionBaseDraft, other.projectionBaseDraft);
}

template class CaseVariant<
    SuggestionPlacementReadiness::Ready, SuggestionPlacementReadiness::RetryableUnavailable,
    SuggestionPlacementReadiness::DefinitiveUnavailable>;

}  // namespace corvaline
