#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

namespace corvaline {

namespace {

bool authorizes(const std::optional<GoogleDocsTrailingMarkerCandidate>& marker, std::string_view identifier,
                int64_t semanticEndUTF16Location) {
    return semanticEndUTF16Location >= 0 && marker && marker->identifier == identifier &&
           marker->semanticEndUTF16Location == semanticEndUTF16Location;
}

}  // namespace

std::optional<std::string> GoogleDocsAXTextAnchor::rawCaretPrefix(std::string_view text, GoogleDocsTextRange selectedRange) {
    if (!selectedRange.isCaret()) return std::nullopt;
    // Absent past the end of the text, so the text is walked only up to the caret.
    const auto prefix = text::substringForUTF16Range(text, 0, static_cast<std::size_t>(selectedRange.location));
    if (!prefix) return std::nullopt;
    return std::string(*prefix);
}

std::optional<std::string> GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix(
    std::string_view text, GoogleDocsTextRange semanticSelectedRange,
    const std::optional<std::string>& terminalMarkerIdentifier) {
    if (!semanticSelectedRange.isCaret()) return std::nullopt;
    if (terminalMarkerIdentifier) {
        if (!hasAuthorizedTerminalMarker(*terminalMarkerIdentifier, semanticSelectedRange.location, text)) {
            return std::nullopt;
        }
    } else if (static_cast<uint64_t>(semanticSelectedRange.location) != text::utf16Length(text)) {
        return std::nullopt;
    }
    return rawCaretPrefix(text, semanticSelectedRange);
}

bool GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(std::string_view identifier, int64_t semanticEndUTF16Location,
                                                         std::string_view text) {
    if (semanticEndUTF16Location < 0) return false;
    return authorizes(GoogleDocsTerminalMarkerParser::parse(text), identifier, semanticEndUTF16Location);
}

bool GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(std::string_view identifier, int64_t semanticEndUTF16Location,
                                                         int64_t rawDocumentUTF16Length, std::string_view text) {
    if (semanticEndUTF16Location < 0) return false;
    const auto marker = GoogleDocsTerminalMarkerParser::parse(text);
    return authorizes(marker, identifier, semanticEndUTF16Location) &&
           marker->rawDocumentUTF16Length == rawDocumentUTF16Length;
}
}  // namespace corvaline
