#pragma once

#include <string>
#include <string_view>

namespace corvaline {

// Identifiers and names of the hand-off (surface identifiers, font names,
// reasons) compare as the platform compares ordinary strings: canonically
// equivalent strings are equal. User text never goes through here; it is
// compared as bytes with SuggestionTextBytes.
bool sameSuggestionString(std::string_view lhs, std::string_view rhs);

// Ordinary string equality after locale-independent lower-casing.
bool sameSuggestionStringIgnoringCase(std::string_view lhs, std::string_view rhs);

// The bytes as a string, with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string wellFormedUTF8(std::string_view bytes);

}  // namespace corvaline
