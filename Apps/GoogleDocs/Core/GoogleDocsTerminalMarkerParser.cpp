#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"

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
    // Read from the end: the document before its marker is never segmented.
    const auto tail = text::lastGraphemes(rawText, 36);
    if (!tail) return std::nullopt;
    // Thirty-six characters that are not 36 UTF-16 units (a combining mark, an emoji) are no UUID.
    if (text::utf16Length(*tail) != 36 || !parseUUIDString(*tail)) return std::nullopt;
    const std::size_t tailStart = rawText.size() - tail->size();

    // Lone line feeds and carriage returns before the UUID; a CR LF pair is one character that
    // is neither, so it ends the run.
    std::size_t separatorStart = tailStart;
    text::forEachGraphemeFromEnd(rawText.substr(0, tailStart), [&](std::string_view character) {
        if (character != "\n" && character != "\r") return false;
        separatorStart -= character.size();
        return true;
    });
    if (separatorStart == tailStart) return std::nullopt;

    // The separator and the UUID are ASCII, a UTF-16 unit a byte.
    const auto rawLength = static_cast<int64_t>(text::utf16Length(rawText));
    const auto separatorLength = static_cast<int64_t>(tailStart - separatorStart);
    return GoogleDocsTrailingMarkerCandidate{
        .identifier = std::string(*tail),
        .semanticEndUTF16Location = rawLength - 36 - separatorLength,
        .separatorUTF16Length = separatorLength,
        .rawDocumentUTF16Length = rawLength,
    };
}

}  // namespace corvaline
