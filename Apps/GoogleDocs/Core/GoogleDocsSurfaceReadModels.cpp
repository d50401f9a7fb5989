#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

GoogleDocsSuggestionSurfaceRead GoogleDocsSuggestionSurfaceRead::make(
    SuggestionSurfaceState surface, GoogleDocsDraftSource draftSource,
    std::optional<GoogleDocsSelectionProjectionAnchor> selectionProjectionAnchor) {
    return GoogleDocsSuggestionSurfaceRead{
        .surface = std::move(surface),
        .observation = GoogleDocsDraftObservation{.draftSource = draftSource,
                                                  .selectionProjectionAnchor = std::move(selectionProjectionAnchor)}};
}

bool GoogleDocsPlacementProof::operator==(const GoogleDocsPlacementProof& other) const {
    return contract_fields::equal(surfaceID, other.surfaceID) && placement == other.placement;
}

bool GoogleDocsSurfaceValidationSnapshot::operator==(const GoogleDocsSurfaceValidationSnapshot& other) const {
    return contract_fields::allEqual(
        std::tie(product, suggestionSurface, role, domIdentifier, description, windowTitle, webAreaTitle,
                 accessibilityProof, rawAXDocumentText, inputBuffer, placementSource, placementFontSizeSource),
        std::tie(other.product, other.suggestionSurface, other.role, other.domIdentifier, other.description,
                 other.windowTitle, other.webAreaTitle, other.accessibilityProof, other.rawAXDocumentText,
                 other.inputBuffer, other.placementSource, other.placementFontSizeSource));
}

bool GoogleDocsVisualBoundaryValidationSnapshot::operator==(const GoogleDocsVisualBoundaryValidationSnapshot& other) const {
    return contract_fields::allEqual(
        std::tie(resolvedBoundaryKind, boundaryKind, reason, nextTextBoundsSource, nextTextRect, verticalDelta,
                 horizontalDelta),
        std::tie(other.resolvedBoundaryKind, other.boundaryKind, other.reason, other.nextTextBoundsSource,
                 other.nextTextRect, other.verticalDelta, other.horizontalDelta));
}

}  // namespace corvaline
