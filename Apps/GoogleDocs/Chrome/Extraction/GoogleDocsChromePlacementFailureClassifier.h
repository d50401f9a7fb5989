#pragma once

// Whether a failed Chrome placement means the cached editor candidate no longer matches the
// page: a toolbar control that went missing or unreadable, or a caret, page or hidden text area
// that could not be measured.

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementRejection.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyle.h"

#include <array>
#include <optional>

namespace corvaline {

class GoogleDocsChromePlacementFailureClassifier final {
public:
    GoogleDocsChromePlacementFailureClassifier() = delete;

    // Every toolbar reason but the two about the values themselves.
    static const std::array<GoogleDocsChromeToolbarTextStyleRejectionReason, 10> structuralToolbarReasons;
    static const std::array<GoogleDocsChromePlacementRejectionReason, 5> structuralPlacementReasons;

    // A structural toolbar reason, else a structural placement reason.
    static bool invalidatesStructuralCandidate(const std::optional<GoogleDocsChromePlacementRejection>& placementRejection,
                                               const std::optional<GoogleDocsChromeToolbarTextStyleRead>& toolbarStyleRead);
};

}  // namespace corvaline
