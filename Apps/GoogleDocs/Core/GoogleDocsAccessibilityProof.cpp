#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool GoogleDocsAccessibilityReadiness::isReadyForContracts() const {
    return hasFocusedBody && hasCollapsedSelection && hasReadableDocumentText && hasPlacement && hasBrailleSupport &&
           isAtSupportedDocumentEnd;
}

bool GoogleDocsAccessibilityReadiness::hasRequiredAccessibilitySupport() const {
    return hasFocusedBody && hasBrailleSupport;
}

bool GoogleDocsAccessibilityReadiness::shouldAttemptScreenReaderEnablement() const {
    return hasFocusedBody && hasCollapsedSelection && !hasReadableDocumentText && !hasBrailleSupport;
}

bool GoogleDocsAccessibilityReadiness::shouldAttemptBrailleEnablement() const {
    return hasFocusedBody && hasCollapsedSelection && hasReadableDocumentText && hasPlacement && !hasBrailleSupport;
}

GoogleDocsAccessibilityReadiness GoogleDocsAccessibilityReadiness::missingFocusedBody() {
    return GoogleDocsAccessibilityReadiness{.surfaceID = std::nullopt, .missingReasons = {"focusedDocsBody"}};
}

bool GoogleDocsAccessibilityReadiness::operator==(const GoogleDocsAccessibilityReadiness& other) const {
    return contract_fields::allEqual(
        std::tie(hasFocusedBody, hasCollapsedSelection, hasReadableDocumentText, hasPlacement, hasBrailleSupport,
                 isAtSupportedDocumentEnd, surfaceID, missingReasons),
        std::tie(other.hasFocusedBody, other.hasCollapsedSelection, other.hasReadableDocumentText, other.hasPlacement,
                 other.hasBrailleSupport, other.isAtSupportedDocumentEnd, other.surfaceID, other.missingReasons));
}

}  // namespace corvaline
