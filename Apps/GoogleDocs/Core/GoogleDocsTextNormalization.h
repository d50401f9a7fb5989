#pragma once

// The text rules every Docs read shares: the normalization applied before any comparison of
// document text, and the collapsible spaces two renderings of the same text may differ by.

#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsTextNormalization final {
public:
    GoogleDocsTextNormalization() = delete;

    // U+00A0 and U+202F become U+0020; U+200B and U+FEFF are removed. Nothing else changes, so
    // texts compare byte for byte afterwards. Invalid UTF-8 is repaired.
    static std::string normalized(std::string_view text);
};

class GoogleDocsWhitespace final {
public:
    GoogleDocsWhitespace() = delete;

    // U+0020, U+00A0 and U+202F.
    static bool isCollapsibleSpace(char32_t scalar);
    // False for the empty text.
    static bool isCollapsibleSpaceOnly(std::string_view text);
    // Each maximal run of collapsible spaces becomes one U+0020.
    static std::string collapsingCollapsibleSpaceRuns(std::string_view text);
};

}  // namespace corvaline
