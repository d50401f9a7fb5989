#pragma once

// Percent-encoding of the readable parts of Docs surface identifiers and page URLs.

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsPercentEncoding final {
public:
    GoogleDocsPercentEncoding() = delete;

    // Unicode letters, marks and digits and "-", "." and "_" stay; every UTF-8 byte of any other
    // character becomes "%" and two upper-case hexadecimal digits. So ":" never appears raw.
    static std::string encodedComponent(std::string_view text);

    // Absent when an escape is malformed or the decoded bytes are not UTF-8.
    static std::optional<std::string> decoded(std::string_view text);
    // The decoded text, or the text as written when it cannot be decoded.
    static std::string decodedOrUnchanged(std::string_view text);
};

}  // namespace corvaline
