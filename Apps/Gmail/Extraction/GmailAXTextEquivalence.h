#pragma once

#include <string>
#include <string_view>

namespace corvaline {

// How Gmail's accessibility text compares with what the user wrote: the browsers report
// no-break and figure spaces where the user typed spaces, and trailing white space after the
// last line.
class GmailAXTextEquivalence final {
public:
    GmailAXTextEquivalence() = delete;

    // Every white-space scalar that is not a line break becomes a space; nothing is trimmed.
    static std::string normalizedForStructuralComparison(std::string_view text);
    // Non-empty and nothing but white space and line breaks.
    static bool isTrailingAXWhitespaceOnly(std::string_view text);
};

}  // namespace corvaline
