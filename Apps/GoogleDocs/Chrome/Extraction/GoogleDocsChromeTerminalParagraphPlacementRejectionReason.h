#pragma once

// Why the terminal paragraph placement reader refused, in the order its checks run.

#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string_view>

namespace corvaline {

enum class GoogleDocsChromeTerminalParagraphPlacementRejectionReason {
    invalidCaretGeometry,
    invalidPageGeometry,
    caretOutsidePage,
    authorizedMarkerIdentifierInvalid,
    invalidRendererFontRequest,
    rendererFontUnavailable,
    rendererDefaultLineHeightUnavailable,
    rendererLineHeightMismatch,
    paragraphAttributedFontUnavailable,
    paragraphAttributedFontSizeMismatch,
    documentChildrenReadFailed,
    documentChildrenUnavailable,
    terminalDirectChildrenUnavailable,
    markerGroupRoleUnavailable,
    unsupportedMarkerGroupRole,
    markerChildrenReadFailed,
    markerChildrenUnavailable,
    markerChildCountUnsupported,
    markerLeafRoleUnavailable,
    unsupportedMarkerLeafRole,
    markerLeafValueUnavailable,
    markerLeafValueMismatch,
    markerChildrenRereadFailed,
    markerChildrenRereadUnavailable,
    markerStructureChanged,
    markerLeafValueChanged,
    paragraphGroupRoleUnavailable,
    unsupportedParagraphGroupRole,
    paragraphFragmentsReadFailed,
    paragraphFragmentsUnavailable,
    paragraphFragmentCountUnsupported,
    paragraphFragmentRoleUnavailable,
    unsupportedParagraphFragmentRole,
    paragraphFragmentValueUnavailable,
    paragraphUTF16LengthOverflow,
    paragraphFragmentFrameUnavailable,
    invalidParagraphFragmentFrame,
    currentFragmentTextEmpty,
    paragraphSelectionUnavailable,
    paragraphSelectionLagging,
    currentFragmentSelectionUnavailable,
    currentFragmentSelectionLagging,
    currentFragmentRendererWidthMismatch,
    currentFragmentRendererCaretMismatch,
    priorLongFragmentUnavailable,
    priorLongFragmentOriginMismatch,
    priorLongFragmentRendererWidthMismatch,
    inferredLineLeftOutsidePage,
    conservativeRightEdgeUnavailable,
    conservativeRightEdgeOutsidePage,
    remainingInlineWidthUnavailable,
    paragraphSelectionRereadUnavailable,
    paragraphSelectionChanged,
    currentFragmentSelectionRereadUnavailable,
    currentFragmentSelectionChanged,
    documentChildrenRereadFailed,
    documentChildrenRereadUnavailable,
    terminalStructureChanged,
    paragraphFragmentsRereadFailed,
    paragraphFragmentsRereadUnavailable,
    paragraphFragmentStructureChanged,
    paragraphFragmentValueChanged,
    paragraphFragmentGeometryChanged,
    visibleCaretRereadUnavailable,
    visiblePageRereadUnavailable,
    visibleCaretGeometryChanged,
    visiblePageGeometryChanged,
    finalCaretOutsidePage,
};

std::string_view name(GoogleDocsChromeTerminalParagraphPlacementRejectionReason reason);
extern const std::array<GoogleDocsChromeTerminalParagraphPlacementRejectionReason, 68> allGoogleDocsChromeTerminalParagraphPlacementRejectionReasons;
template <> struct RawValueCases<GoogleDocsChromeTerminalParagraphPlacementRejectionReason> {
    static constexpr const auto& all = allGoogleDocsChromeTerminalParagraphPlacementRejectionReasons;
};

}  // namespace corvaline
