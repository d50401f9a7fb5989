#include "Apps/GoogleDocs/Core/GoogleDocsComposeFacts.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool GoogleDocsComposeFacts::operator==(const GoogleDocsComposeFacts& other) const {
    return contract_fields::allEqual(
               std::tie(surfaceID, revisionId, browserKind, pageURL, role, domIdentifier, description, windowTitle,
                        webAreaTitle, composeFrame, reportedSelectedRange, selectedRange, terminalBoundaryRejection,
                        selectionProjectionAnchor, accessibilityProof, rawAXDocumentText, isAuthoritativelyEmptyDocument),
               std::tie(other.surfaceID, other.revisionId, other.browserKind, other.pageURL, other.role,
                        other.domIdentifier, other.description, other.windowTitle, other.webAreaTitle,
                        other.composeFrame, other.reportedSelectedRange, other.selectedRange,
                        other.terminalBoundaryRejection, other.selectionProjectionAnchor, other.accessibilityProof,
                        other.rawAXDocumentText, other.isAuthoritativelyEmptyDocument)) &&
           contract_fields::allEqual(
               std::tie(currentnessAXDocumentText, documentTextSource, documentTextAreaLength, staticFragmentTextLength,
                        staticFragmentCount, inputBuffer, inputBufferBaseDraft, verifiedProjectionBaseDraft, userDraft,
                        draftSource, boundaryKind, visualBoundaryProof, placementReadiness,
                        invalidatesStructuralCandidate, placementSource, placementFontSizeSource),
               std::tie(other.currentnessAXDocumentText, other.documentTextSource, other.documentTextAreaLength,
                        other.staticFragmentTextLength, other.staticFragmentCount, other.inputBuffer,
                        other.inputBufferBaseDraft, other.verifiedProjectionBaseDraft, other.userDraft,
                        other.draftSource, other.boundaryKind, other.visualBoundaryProof, other.placementReadiness,
                        other.invalidatesStructuralCandidate, other.placementSource, other.placementFontSizeSource));
}

}  // namespace corvaline
