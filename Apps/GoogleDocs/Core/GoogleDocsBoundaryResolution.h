#pragma once

// The compose boundary a host decides for a caret, and the rule both hosts share for when the
// document's trailing marker authorizes the caret as the document's end.

#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalBoundaryRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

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
    // A scalar the page draws: neither white space nor U+00A0, U+200B or U+FEFF.
    static bool isVisibleScalar(char32_t scalar);
    // No visible scalar in the text from the UTF-16 location to its end, scalar by scalar: a
    // location inside a character (after a letter, before the joiner or mark that belongs to
    // it) still sees what follows it. Half a surrogate pair counts as visible.
    static bool hasNoVisibleTextAfter(int64_t location, std::string_view text);
};

}  // namespace corvaline
