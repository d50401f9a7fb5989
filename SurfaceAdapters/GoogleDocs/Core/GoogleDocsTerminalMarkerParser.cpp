#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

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

namespace {

// Where the marker's separators and its UUID begin, in bytes.
struct MarkerBytes {
    std::size_t separatorStart = 0;
    std::size_t identifierStart = 0;
};

std::optional<MarkerBytes> markerBytes(std::string_view rawText) {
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
    return MarkerBytes{.separatorStart = separatorStart, .identifierStart = tailStart};
}

}  // namespace

std::optional<GoogleDocsTrailingMarkerCandidate> GoogleDocsTerminalMarkerParser::parse(std::string_view rawText) {
    const auto bytes = markerBytes(rawText);
    if (!bytes) return std::nullopt;
    // The separator and the UUID are ASCII, a UTF-16 unit a byte.
    const auto rawLength = static_cast<int64_t>(text::utf16Length(rawText));
    const auto separatorLength = static_cast<int64_t>(bytes->identifierStart - bytes->separatorStart);
    return GoogleDocsTrailingMarkerCandidate{
        .identifier = std::string(rawText.substr(bytes->identifierStart)),
        .semanticEndUTF16Location = rawLength - 36 - separatorLength,
        .separatorUTF16Length = separatorLength,
        .rawDocumentUTF16Length = rawLength,
    };
}

bool GoogleDocsTerminalMarkerParser::endsInMarker(std::string_view rawText) { return markerBytes(rawText).has_value(); }

bool GoogleDocsTerminalMarkerParser::semanticTextEndsWith(std::string_view rawText,
                                                          const GoogleDocsTrailingMarkerCandidate& marker,
                                                          std::string_view suffix) {
    // The separator and the UUID are ASCII, a byte a unit.
    const auto markerBytes = static_cast<std::size_t>(36 + marker.separatorUTF16Length);
    if (markerBytes > rawText.size()) return false;
    const std::string_view own = rawText.substr(0, rawText.size() - markerBytes);
    // Valid UTF-8 on both sides ends in the same units exactly when it ends in the same bytes.
    if (text::isValidUTF8(own) && text::isValidUTF8(suffix)) return own.ends_with(suffix);
    const std::u16string units = text::toUTF16(own);
    const std::u16string suffixUnits = text::toUTF16(suffix);
    return units.size() >= suffixUnits.size() &&
           units.compare(units.size() - suffixUnits.size(), suffixUnits.size(), suffixUnits) == 0;
}

}  // namespace corvaline
