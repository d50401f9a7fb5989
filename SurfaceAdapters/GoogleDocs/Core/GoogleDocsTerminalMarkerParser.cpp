#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"

#include <array>

namespace corvaline {

std::string_view name(GoogleDocsDocumentTextSource source) {
    switch (source) {
        case GoogleDocsDocumentTextSource::documentTextArea: return "documentTextArea";
        case GoogleDocsDocumentTextSource::staticFragments: return "staticFragments";
        case GoogleDocsDocumentTextSource::none: return "none";
    }
    return "none";
}

std::optional<GoogleDocsTrailingMarkerCandidate> GoogleDocsTerminalMarkerParser::parse(std::string_view rawText) {
    const auto boundaries = text::graphemeBoundaries(rawText);
    const std::size_t characterCount = boundaries.size() - 1;
    if (characterCount < 36) return std::nullopt;
    const std::size_t tailStart = boundaries[characterCount - 36];
    const std::string_view tail = rawText.substr(tailStart);
    // Thirty-six characters that are not 36 UTF-16 units (a combining mark, an emoji) are no UUID.
    if (text::utf16Length(tail) != 36 || !parseUUIDString(tail)) return std::nullopt;

    // Lone line feeds and carriage returns before the UUID; a CR LF pair is one character that
    // is neither, so it ends the run.
    std::size_t character = characterCount - 36;
    while (character > 0) {
        const std::string_view previous =
            rawText.substr(boundaries[character - 1], boundaries[character] - boundaries[character - 1]);
        if (previous != "\n" && previous != "\r") break;
        --character;
    }
    if (character == characterCount - 36) return std::nullopt;

    const std::size_t separatorStart = boundaries[character];
    const auto semanticEnd = static_cast<int64_t>(text::utf16Length(rawText.substr(0, separatorStart)));
    const auto tailLocation = static_cast<int64_t>(text::utf16Length(rawText.substr(0, tailStart)));
    return GoogleDocsTrailingMarkerCandidate{
        .identifier = std::string(tail),
        .semanticEndUTF16Location = semanticEnd,
        .separatorUTF16Length = tailLocation - semanticEnd,
        .rawDocumentUTF16Length = static_cast<int64_t>(text::utf16Length(rawText)),
    };
}

}  // namespace corvaline
