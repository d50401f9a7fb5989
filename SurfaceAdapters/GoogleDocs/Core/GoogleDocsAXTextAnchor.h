#pragma once

// Caret prefixes of a Docs document's raw accessibility text, and whether a trailing marker
// authorizes a semantic end. UTF-16 positions; texts as bytes.

#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTextRange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsAXTextAnchor final {
public:
    GoogleDocsAXTextAnchor() = delete;

    // The raw text before a caret; none for a selection, a negative location, a location past
    // the text or one inside a character's encoding.
    static std::optional<std::string> rawCaretPrefix(std::string_view text, GoogleDocsTextRange selectedRange);
    // The text before a caret at the semantic end the marker proves, or, without a marker, at
    // the end of the text.
    static std::optional<std::string> projectedTerminalCaretPrefix(std::string_view text,
                                                                   GoogleDocsTextRange semanticSelectedRange,
                                                                   const std::optional<std::string>& terminalMarkerIdentifier);
    // The text ends in the marker `identifier` whose separators begin at `semanticEnd`.
    static bool hasAuthorizedTerminalMarker(std::string_view identifier, int64_t semanticEndUTF16Location,
                                            std::string_view text);
    // The same, of a text `rawDocumentUTF16Length` units long, counted once.
    static bool hasAuthorizedTerminalMarker(std::string_view identifier, int64_t semanticEndUTF16Location,
                                            int64_t rawDocumentUTF16Length, std::string_view text);
};

}  // namespace corvaline
