#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementFailureClassifier.h"

#include <algorithm>

namespace corvaline {

using Classifier = GoogleDocsChromePlacementFailureClassifier;
using ToolbarReason = GoogleDocsChromeToolbarTextStyleRejectionReason;
using PlacementReason = GoogleDocsChromePlacementRejectionReason;

const std::array<ToolbarReason, 10> Classifier::structuralToolbarReasons{
    ToolbarReason::missingFontFamilyControl,
    ToolbarReason::missingFontSizeControl,
    ToolbarReason::missingDocsZoomControl,
    ToolbarReason::missingBoldControl,
    ToolbarReason::missingItalicControl,
    ToolbarReason::missingUnderlineControl,
    ToolbarReason::missingSelectedFontFamily,
    ToolbarReason::unreadableFontSize,
    ToolbarReason::unreadableDocsZoom,
    ToolbarReason::unreadableInlineStyle,
};

const std::array<PlacementReason, 5> Classifier::structuralPlacementReasons{
    PlacementReason::missingCaretGeometry,
    PlacementReason::caretOutsideComposeFrame,
    PlacementReason::missingPageContentFrame,
    PlacementReason::missingHiddenDocumentFrame,
    PlacementReason::invalidHiddenDocumentInlineWidth,
};

bool Classifier::invalidatesStructuralCandidate(const std::optional<GoogleDocsChromePlacementRejection>& placementRejection,
                                                const std::optional<GoogleDocsChromeToolbarTextStyleRead>& toolbarStyleRead) {
    if (toolbarStyleRead && toolbarStyleRead->rejectionReason &&
        std::ranges::find(structuralToolbarReasons, *toolbarStyleRead->rejectionReason) != structuralToolbarReasons.end()) {
        return true;
    }
    return placementRejection &&
           std::ranges::find(structuralPlacementReasons, placementRejection->reason) != structuralPlacementReasons.end();
}

}  // namespace corvaline
