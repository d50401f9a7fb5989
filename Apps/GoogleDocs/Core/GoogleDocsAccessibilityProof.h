#pragma once

// What the editor discovery proved about the page's screen-reader support, and the readiness
// report the runtime's accessibility preparer reads.

#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"

#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct GoogleDocsAccessibilityProof {
    GoogleDocsBrowserKind browserKind = GoogleDocsBrowserKind::chrome;
    bool hasBrailleOffsetCalculator = false;
    bool hasAriaSpeakable = false;
    // The node the host's discovery policy requires was seen.
    bool hasRequiredEditorAccessibility = false;
    bool operator==(const GoogleDocsAccessibilityProof&) const = default;
};

struct GoogleDocsAccessibilityReadiness {
    bool hasFocusedBody = false;
    bool hasCollapsedSelection = false;
    bool hasReadableDocumentText = false;
    bool hasPlacement = false;
    bool hasBrailleSupport = false;
    bool isAtSupportedDocumentEnd = false;
    std::optional<std::string> surfaceID;
    // One short name per failed check, in a fixed order.
    std::vector<std::string> missingReasons;

    bool isReadyForContracts() const;
    bool hasRequiredAccessibilitySupport() const;
    bool shouldAttemptScreenReaderEnablement() const;
    bool shouldAttemptBrailleEnablement() const;

    // No editor was found.
    static GoogleDocsAccessibilityReadiness missingFocusedBody();

    // The surface identifier and the reasons compare as ordinary strings.
    bool operator==(const GoogleDocsAccessibilityReadiness& other) const;
};

}  // namespace corvaline
