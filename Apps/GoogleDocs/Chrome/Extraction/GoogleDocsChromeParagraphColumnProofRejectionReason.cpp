#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofRejectionReason.h"

namespace corvaline {

using R = GoogleDocsChromeParagraphColumnProofRejectionReason;

const std::array<R, 23> allGoogleDocsChromeParagraphColumnProofRejectionReasons{
    R::invalidExpectedMetrics,
    R::focusedParagraphChildrenReadFailed,
    R::focusedParagraphChildrenUnavailable,
    R::paragraphFrameUnavailable,
    R::unsupportedParagraphColumnWidth,
    R::paragraphRoleUnavailable,
    R::unsupportedParagraphRole,
    R::paragraphBlockQuoteUnavailable,
    R::unsupportedParagraphBlockQuote,
    R::paragraphSelectionUnavailable,
    R::paragraphSelectionLagging,
    R::lineFragmentsReadFailed,
    R::lineFragmentsUnavailable,
    R::currentLineRoleUnavailable,
    R::unsupportedCurrentLineRole,
    R::currentLineSelectionUnavailable,
    R::currentLineSelectionLagging,
    R::currentLineFrameUnavailable,
    R::unsupportedCurrentLineOrigin,
    R::currentLineWidthLagging,
    R::priorLineRoleUnavailable,
    R::priorLineFrameUnavailable,
    R::priorLineDoesNotReachColumnEdge,
};

std::string_view name(R reason) {
    switch (reason) {
        case R::invalidExpectedMetrics: return "invalidExpectedMetrics";
        case R::focusedParagraphChildrenReadFailed: return "focusedParagraphChildrenReadFailed";
        case R::focusedParagraphChildrenUnavailable: return "focusedParagraphChildrenUnavailable";
        case R::paragraphFrameUnavailable: return "paragraphFrameUnavailable";
        case R::unsupportedParagraphColumnWidth: return "unsupportedParagraphColumnWidth";
        case R::paragraphRoleUnavailable: return "paragraphRoleUnavailable";
        case R::unsupportedParagraphRole: return "unsupportedParagraphRole";
        case R::paragraphBlockQuoteUnavailable: return "paragraphBlockQuoteUnavailable";
        case R::unsupportedParagraphBlockQuote: return "unsupportedParagraphBlockQuote";
        case R::paragraphSelectionUnavailable: return "paragraphSelectionUnavailable";
        case R::paragraphSelectionLagging: return "paragraphSelectionLagging";
        case R::lineFragmentsReadFailed: return "lineFragmentsReadFailed";
        case R::lineFragmentsUnavailable: return "lineFragmentsUnavailable";
        case R::currentLineRoleUnavailable: return "currentLineRoleUnavailable";
        case R::unsupportedCurrentLineRole: return "unsupportedCurrentLineRole";
        case R::currentLineSelectionUnavailable: return "currentLineSelectionUnavailable";
        case R::currentLineSelectionLagging: return "currentLineSelectionLagging";
        case R::currentLineFrameUnavailable: return "currentLineFrameUnavailable";
        case R::unsupportedCurrentLineOrigin: return "unsupportedCurrentLineOrigin";
        case R::currentLineWidthLagging: return "currentLineWidthLagging";
        case R::priorLineRoleUnavailable: return "priorLineRoleUnavailable";
        case R::priorLineFrameUnavailable: return "priorLineFrameUnavailable";
        case R::priorLineDoesNotReachColumnEdge: return "priorLineDoesNotReachColumnEdge";
    }
    return "invalidExpectedMetrics";
}

}  // namespace corvaline
