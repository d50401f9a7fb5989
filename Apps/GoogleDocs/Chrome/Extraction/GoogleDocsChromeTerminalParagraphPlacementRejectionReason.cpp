#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementRejectionReason.h"

namespace corvaline {

using R = GoogleDocsChromeTerminalParagraphPlacementRejectionReason;

const std::array<R, 68> allGoogleDocsChromeTerminalParagraphPlacementRejectionReasons{
    R::invalidCaretGeometry,
    R::invalidPageGeometry,
    R::caretOutsidePage,
    R::authorizedMarkerIdentifierInvalid,
    R::invalidRendererFontRequest,
    R::rendererFontUnavailable,
    R::rendererDefaultLineHeightUnavailable,
    R::rendererLineHeightMismatch,
    R::paragraphAttributedFontUnavailable,
    R::paragraphAttributedFontSizeMismatch,
    R::documentChildrenReadFailed,
    R::documentChildrenUnavailable,
    R::terminalDirectChildrenUnavailable,
    R::markerGroupRoleUnavailable,
    R::unsupportedMarkerGroupRole,
    R::markerChildrenReadFailed,
    R::markerChildrenUnavailable,
    R::markerChildCountUnsupported,
    R::markerLeafRoleUnavailable,
    R::unsupportedMarkerLeafRole,
    R::markerLeafValueUnavailable,
    R::markerLeafValueMismatch,
    R::markerChildrenRereadFailed,
    R::markerChildrenRereadUnavailable,
    R::markerStructureChanged,
    R::markerLeafValueChanged,
    R::paragraphGroupRoleUnavailable,
    R::unsupportedParagraphGroupRole,
    R::paragraphFragmentsReadFailed,
    R::paragraphFragmentsUnavailable,
    R::paragraphFragmentCountUnsupported,
    R::paragraphFragmentRoleUnavailable,
    R::unsupportedParagraphFragmentRole,
    R::paragraphFragmentValueUnavailable,
    R::paragraphUTF16LengthOverflow,
    R::paragraphFragmentFrameUnavailable,
    R::invalidParagraphFragmentFrame,
    R::currentFragmentTextEmpty,
    R::paragraphSelectionUnavailable,
    R::paragraphSelectionLagging,
    R::currentFragmentSelectionUnavailable,
    R::currentFragmentSelectionLagging,
    R::currentFragmentRendererWidthMismatch,
    R::currentFragmentRendererCaretMismatch,
    R::priorLongFragmentUnavailable,
    R::priorLongFragmentOriginMismatch,
    R::priorLongFragmentRendererWidthMismatch,
    R::inferredLineLeftOutsidePage,
    R::conservativeRightEdgeUnavailable,
    R::conservativeRightEdgeOutsidePage,
    R::remainingInlineWidthUnavailable,
    R::paragraphSelectionRereadUnavailable,
    R::paragraphSelectionChanged,
    R::currentFragmentSelectionRereadUnavailable,
    R::currentFragmentSelectionChanged,
    R::documentChildrenRereadFailed,
    R::documentChildrenRereadUnavailable,
    R::terminalStructureChanged,
    R::paragraphFragmentsRereadFailed,
    R::paragraphFragmentsRereadUnavailable,
    R::paragraphFragmentStructureChanged,
    R::paragraphFragmentValueChanged,
    R::paragraphFragmentGeometryChanged,
    R::visibleCaretRereadUnavailable,
    R::visiblePageRereadUnavailable,
    R::visibleCaretGeometryChanged,
    R::visiblePageGeometryChanged,
    R::finalCaretOutsidePage,
};

std::string_view name(R reason) {
    switch (reason) {
        case R::invalidCaretGeometry: return "invalidCaretGeometry";
        case R::invalidPageGeometry: return "invalidPageGeometry";
        case R::caretOutsidePage: return "caretOutsidePage";
        case R::authorizedMarkerIdentifierInvalid: return "authorizedMarkerIdentifierInvalid";
        case R::invalidRendererFontRequest: return "invalidRendererFontRequest";
        case R::rendererFontUnavailable: return "rendererFontUnavailable";
        case R::rendererDefaultLineHeightUnavailable: return "rendererDefaultLineHeightUnavailable";
        case R::rendererLineHeightMismatch: return "rendererLineHeightMismatch";
        case R::paragraphAttributedFontUnavailable: return "paragraphAttributedFontUnavailable";
        case R::paragraphAttributedFontSizeMismatch: return "paragraphAttributedFontSizeMismatch";
        case R::documentChildrenReadFailed: return "documentChildrenReadFailed";
        case R::documentChildrenUnavailable: return "documentChildrenUnavailable";
        case R::terminalDirectChildrenUnavailable: return "terminalDirectChildrenUnavailable";
        case R::markerGroupRoleUnavailable: return "markerGroupRoleUnavailable";
        case R::unsupportedMarkerGroupRole: return "unsupportedMarkerGroupRole";
        case R::markerChildrenReadFailed: return "markerChildrenReadFailed";
        case R::markerChildrenUnavailable: return "markerChildrenUnavailable";
        case R::markerChildCountUnsupported: return "markerChildCountUnsupported";
        case R::markerLeafRoleUnavailable: return "markerLeafRoleUnavailable";
        case R::unsupportedMarkerLeafRole: return "unsupportedMarkerLeafRole";
        case R::markerLeafValueUnavailable: return "markerLeafValueUnavailable";
        case R::markerLeafValueMismatch: return "markerLeafValueMismatch";
        case R::markerChildrenRereadFailed: return "markerChildrenRereadFailed";
        case R::markerChildrenRereadUnavailable: return "markerChildrenRereadUnavailable";
        case R::markerStructureChanged: return "markerStructureChanged";
        case R::markerLeafValueChanged: return "markerLeafValueChanged";
        case R::paragraphGroupRoleUnavailable: return "paragraphGroupRoleUnavailable";
        case R::unsupportedParagraphGroupRole: return "unsupportedParagraphGroupRole";
        case R::paragraphFragmentsReadFailed: return "paragraphFragmentsReadFailed";
        case R::paragraphFragmentsUnavailable: return "paragraphFragmentsUnavailable";
        case R::paragraphFragmentCountUnsupported: return "paragraphFragmentCountUnsupported";
        case R::paragraphFragmentRoleUnavailable: return "paragraphFragmentRoleUnavailable";
        case R::unsupportedParagraphFragmentRole: return "unsupportedParagraphFragmentRole";
        case R::paragraphFragmentValueUnavailable: return "paragraphFragmentValueUnavailable";
        case R::paragraphUTF16LengthOverflow: return "paragraphUTF16LengthOverflow";
        case R::paragraphFragmentFrameUnavailable: return "paragraphFragmentFrameUnavailable";
        case R::invalidParagraphFragmentFrame: return "invalidParagraphFragmentFrame";
        case R::currentFragmentTextEmpty: return "currentFragmentTextEmpty";
        case R::paragraphSelectionUnavailable: return "paragraphSelectionUnavailable";
        case R::paragraphSelectionLagging: return "paragraphSelectionLagging";
        case R::currentFragmentSelectionUnavailable: return "currentFragmentSelectionUnavailable";
        case R::currentFragmentSelectionLagging: return "currentFragmentSelectionLagging";
        case R::currentFragmentRendererWidthMismatch: return "currentFragmentRendererWidthMismatch";
        case R::currentFragmentRendererCaretMismatch: return "currentFragmentRendererCaretMismatch";
        case R::priorLongFragmentUnavailable: return "priorLongFragmentUnavailable";
        case R::priorLongFragmentOriginMismatch: return "priorLongFragmentOriginMismatch";
        case R::priorLongFragmentRendererWidthMismatch: return "priorLongFragmentRendererWidthMismatch";
        case R::inferredLineLeftOutsidePage: return "inferredLineLeftOutsidePage";
        case R::conservativeRightEdgeUnavailable: return "conservativeRightEdgeUnavailable";
        case R::conservativeRightEdgeOutsidePage: return "conservativeRightEdgeOutsidePage";
        case R::remainingInlineWidthUnavailable: return "remainingInlineWidthUnavailable";
        case R::paragraphSelectionRereadUnavailable: return "paragraphSelectionRereadUnavailable";
        case R::paragraphSelectionChanged: return "paragraphSelectionChanged";
        case R::currentFragmentSelectionRereadUnavailable: return "currentFragmentSelectionRereadUnavailable";
        case R::currentFragmentSelectionChanged: return "currentFragmentSelectionChanged";
        case R::documentChildrenRereadFailed: return "documentChildrenRereadFailed";
        case R::documentChildrenRereadUnavailable: return "documentChildrenRereadUnavailable";
        case R::terminalStructureChanged: return "terminalStructureChanged";
        case R::paragraphFragmentsRereadFailed: return "paragraphFragmentsRereadFailed";
        case R::paragraphFragmentsRereadUnavailable: return "paragraphFragmentsRereadUnavailable";
        case R::paragraphFragmentStructureChanged: return "paragraphFragmentStructureChanged";
        case R::paragraphFragmentValueChanged: return "paragraphFragmentValueChanged";
        case R::paragraphFragmentGeometryChanged: return "paragraphFragmentGeometryChanged";
        case R::visibleCaretRereadUnavailable: return "visibleCaretRereadUnavailable";
        case R::visiblePageRereadUnavailable: return "visiblePageRereadUnavailable";
        case R::visibleCaretGeometryChanged: return "visibleCaretGeometryChanged";
        case R::visiblePageGeometryChanged: return "visiblePageGeometryChanged";
        case R::finalCaretOutsidePage: return "finalCaretOutsidePage";
    }
    return "invalidCaretGeometry";
}

}  // namespace corvaline
