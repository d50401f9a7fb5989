#pragma once

// The marker a Docs page appends to the end of its document's accessibility text: one or more
// lone line feeds or carriage returns and a 36-character UUID.

#include "SurfaceProductContracts/Common/RawValueEnumeration.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// Where a document text came from.
enum class GoogleDocsDocumentTextSource {
    documentTextArea,  // the "AXValue" of a text area described "Document content"
    staticFragments,   // the joined static texts of the page content
    none,              // nothing was read
};
std::string_view name(GoogleDocsDocumentTextSource source);
template <> struct RawValueCases<GoogleDocsDocumentTextSource> {
    using S = GoogleDocsDocumentTextSource;
    static constexpr std::array all{S::documentTextArea, S::staticFragments, S::none};
};

// UTF-16 positions in the raw text.
struct GoogleDocsTrailingMarkerCandidate {
    std::string identifier;  // the UUID as written in the text
    // Where the separator run begins: the end of the document's own text.
    int64_t semanticEndUTF16Location = 0;
    int64_t separatorUTF16Length = 0;
    int64_t rawDocumentUTF16Length = 0;
    bool operator==(const GoogleDocsTrailingMarkerCandidate&) const = default;
};

class GoogleDocsTerminalMarkerParser final {
public:
    GoogleDocsTerminalMarkerParser() = delete;

    static std::optional<GoogleDocsTrailingMarkerCandidate> parse(std::string_view rawText);
    // Whether `parse` finds a marker, without counting the text.
    static bool endsInMarker(std::string_view rawText);
    // The document's own text, before the marker parsed from `rawText`, ends in `suffix`, unit
    // by unit.
    static bool semanticTextEndsWith(std::string_view rawText, const GoogleDocsTrailingMarkerCandidate& marker,
                                     std::string_view suffix);
};

}  // namespace corvaline
