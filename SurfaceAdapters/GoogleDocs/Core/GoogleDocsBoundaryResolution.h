#pragma once

// The compose boundary a host decides for a caret, and the rule both hosts share for when the
// document's trailing marker authorizes the caret as the document's end.

#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalBoundaryRead.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

#include <optional>
#include <string_view>

namespace corvaline {

struct GoogleDocsBoundaryResolution {
    GoogleDocsComposeBoundaryKind boundaryKind = GoogleDocsComposeBoundaryKind::invalidSelection;
    std::optional<GoogleDocsVisualBoundaryProof> visualProof{};
    bool operator==(const GoogleDocsBoundaryResolution&) const = default;

    // The marker is trusted only when the resolver proved it on a text-area text of the length
    // the proof measured, at the proof's caret, and the text still ends in it there.
    static bool isAuthorizedTerminalMarker(const GoogleDocsSelectionResolution& selection, std::string_view rawAXDocumentText,
                                           GoogleDocsDocumentTextSource documentTextSource);
    // Neither white space nor U+00A0, U+200B or U+FEFF follows the UTF-16 location.
    static bool hasNoVisibleTextAfter(int64_t location, std::string_view text);
};

}  // namespace corvaline
