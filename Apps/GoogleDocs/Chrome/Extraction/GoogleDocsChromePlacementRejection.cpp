#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementRejection.h"

namespace corvaline {

using R = GoogleDocsChromePlacementRejectionReason;

const std::array<R, 23> allGoogleDocsChromePlacementRejectionReasons{
    R::invalidSelection,
    R::missingCaretGeometry,
    R::caretOutsideComposeFrame,
    R::toolbarStyleUnavailable,
    R::toolbarStyleDoesNotMatchCaretMetrics,
    R::missingVisualFontSize,
    R::terminalParagraphMetricAliasUnauthorized,
    R::unsupportedChromePlacementProfile,
    R::unsupportedChromeInlineStyle,
    R::missingPageContentFrame,
    R::missingHiddenDocumentFrame,
    R::invalidHiddenDocumentInlineWidth,
    R::unprovenChromePhysicalScale,
    R::unsupportedChromePageGeometry,
    R::missingNormalizedDocumentPrefix,
    R::currentLineReflowFailed,
    R::paragraphColumnProofRejected,
    R::terminalParagraphPlacementProofRejected,
    R::insufficientLineWidthForColumnProof,
    R::lineStartDoesNotMatchPhysicalProfile,
    R::textColumnOutsidePage,
    R::currentLineExceedsInlineWidth,
    R::caretOutsideVisibleCanvas,
};

std::string_view name(R reason) {
    switch (reason) {
        case R::invalidSelection: return "invalidSelection";
        case R::missingCaretGeometry: return "missingCaretGeometry";
        case R::caretOutsideComposeFrame: return "caretOutsideComposeFrame";
        case R::toolbarStyleUnavailable: return "toolbarStyleUnavailable";
        case R::toolbarStyleDoesNotMatchCaretMetrics: return "toolbarStyleDoesNotMatchCaretMetrics";
        case R::missingVisualFontSize: return "missingVisualFontSize";
        case R::terminalParagraphMetricAliasUnauthorized: return "terminalParagraphMetricAliasUnauthorized";
        case R::unsupportedChromePlacementProfile: return "unsupportedChromePlacementProfile";
        case R::unsupportedChromeInlineStyle: return "unsupportedChromeInlineStyle";
        case R::missingPageContentFrame: return "missingPageContentFrame";
        case R::missingHiddenDocumentFrame: return "missingHiddenDocumentFrame";
        case R::invalidHiddenDocumentInlineWidth: return "invalidHiddenDocumentInlineWidth";
        case R::unprovenChromePhysicalScale: return "unprovenChromePhysicalScale";
        case R::unsupportedChromePageGeometry: return "unsupportedChromePageGeometry";
        case R::missingNormalizedDocumentPrefix: return "missingNormalizedDocumentPrefix";
        case R::currentLineReflowFailed: return "currentLineReflowFailed";
        case R::paragraphColumnProofRejected: return "paragraphColumnProofRejected";
        case R::terminalParagraphPlacementProofRejected: return "terminalParagraphPlacementProofRejected";
        case R::insufficientLineWidthForColumnProof: return "insufficientLineWidthForColumnProof";
        case R::lineStartDoesNotMatchPhysicalProfile: return "lineStartDoesNotMatchPhysicalProfile";
        case R::textColumnOutsidePage: return "textColumnOutsidePage";
        case R::currentLineExceedsInlineWidth: return "currentLineExceedsInlineWidth";
        case R::caretOutsideVisibleCanvas: return "caretOutsideVisibleCanvas";
    }
    return "invalidSelection";
}

}  // namespace corvaline
