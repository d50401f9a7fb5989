// A Docs page's document text as it answers it through the accessibility interface, with the
// marker it may append (lone line feeds or carriage returns and a UUID), and the caret the page
// reports. The first eight bytes are the caret's UTF-16 location (little-endian, any value);
// the rest is the text. A marker found ends the text exactly; the caret's prefix is the text's
// own first characters up to the caret.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"

using namespace corvaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    int64_t location = 0;
    std::memcpy(&location, data, sizeof location);
    const std::string_view text = fuzz::text(data + 8, size - 8);
    const auto length = static_cast<int64_t>(text::utf16Length(text));

    const auto marker = GoogleDocsTerminalMarkerParser::parse(text);
    if (marker) {
        CORVALINE_FUZZ_CHECK(marker->identifier.size() == 36 && parseUUIDString(marker->identifier));
        CORVALINE_FUZZ_CHECK(marker->rawDocumentUTF16Length == length);
        CORVALINE_FUZZ_CHECK(marker->separatorUTF16Length >= 1);
        CORVALINE_FUZZ_CHECK(marker->semanticEndUTF16Location + marker->separatorUTF16Length + 36 == length);
        const auto separators = text::substringForUTF16Range(text, static_cast<size_t>(marker->semanticEndUTF16Location),
                                                             static_cast<size_t>(marker->separatorUTF16Length));
        CORVALINE_FUZZ_CHECK(separators && separators->find_first_not_of("\r\n") == std::string_view::npos);
        CORVALINE_FUZZ_CHECK(text.ends_with(marker->identifier));
        CORVALINE_FUZZ_CHECK(GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(marker->identifier,
                                                                                 marker->semanticEndUTF16Location, text));
    }

    const GoogleDocsTextRange caret{.location = location, .length = 0};
    const auto prefix = GoogleDocsAXTextAnchor::rawCaretPrefix(text, caret);
    if (prefix) {
        CORVALINE_FUZZ_CHECK(location >= 0 && location <= length);
        CORVALINE_FUZZ_CHECK(static_cast<int64_t>(text::utf16Length(*prefix)) == location && text.starts_with(*prefix));
    } else {
        CORVALINE_FUZZ_CHECK(location < 0 || location > length || !text::substringForUTF16Range(text, 0, size_t(location)));
    }
    // Without a marker only the very end is the document's end; with one, its semantic end.
    const auto projected = GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix(
        text, caret, marker ? std::optional<std::string>(marker->identifier) : std::nullopt);
    const int64_t end = marker ? marker->semanticEndUTF16Location : length;
    CORVALINE_FUZZ_CHECK(projected == (location == end ? prefix : std::nullopt));
    return 0;
}
