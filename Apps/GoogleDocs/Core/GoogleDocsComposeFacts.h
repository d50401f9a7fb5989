#pragma once

// Everything one authoritative read proved about the focused Docs editor.

#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionProjectionAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalBoundaryRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

struct GoogleDocsComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    GoogleDocsBrowserKind browserKind = GoogleDocsBrowserKind::chrome;
    std::string pageURL;
    std::string role;
    std::string domIdentifier;
    std::string description;
    std::string windowTitle;
    std::string webAreaTitle;
    SuggestionRect composeFrame;
    GoogleDocsTextRange reportedSelectedRange;  // reported coordinates
    GoogleDocsTextRange selectedRange;          // the semantic selection, raw coordinates
    std::optional<GoogleDocsTerminalBoundaryRejection> terminalBoundaryRejection;
    std::optional<GoogleDocsSelectionProjectionAnchor> selectionProjectionAnchor;
    GoogleDocsAccessibilityProof accessibilityProof;
    std::string rawAXDocumentText;
    bool isAuthoritativelyEmptyDocument = false;
    // The raw text later currentness checks compare against.
    std::string currentnessAXDocumentText;
    GoogleDocsDocumentTextSource documentTextSource = GoogleDocsDocumentTextSource::none;
    int64_t documentTextAreaLength = 0;
    int64_t staticFragmentTextLength = 0;
    int64_t staticFragmentCount = 0;
    std::string inputBuffer;
    std::optional<std::string> inputBufferBaseDraft;
    std::optional<std::string> verifiedProjectionBaseDraft;
    std::string userDraft;  // semantic coordinates: the normalized draft before the caret
    GoogleDocsDraftSource draftSource = GoogleDocsDraftSource::verifiedAXDocumentText;
    GoogleDocsComposeBoundaryKind boundaryKind = GoogleDocsComposeBoundaryKind::unreadableDocumentText;
    std::optional<GoogleDocsVisualBoundaryProof> visualBoundaryProof;
    SuggestionPlacementReadiness placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    bool invalidatesStructuralCandidate = false;
    std::string placementSource = "nil";          // "kixCurrentUserCursorCaret", "selectedTextMarkerRange" or "nil"
    std::string placementFontSizeSource = "nil";  // a font-size source's case name, or "nil"

    // Field by field, texts by canonical equivalence.
    bool operator==(const GoogleDocsComposeFacts& other) const;
};

}  // namespace corvaline
