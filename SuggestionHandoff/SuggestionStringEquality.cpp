#include "SuggestionHandoff/SuggestionStringEquality.h"

#include <algorithm>
#include <cctype>

namespace corvaline {

// Interim: byte equality and ASCII case folding until the Unicode helpers of the
// platform core are available here.
bool sameSuggestionString(std::string_view lhs, std::string_view rhs) {
    return lhs == rhs;
}

bool sameSuggestionStringIgnoringCase(std::string_view lhs, std::string_view rhs) {
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::string wellFormedUTF8(std::string_view bytes) {
    return std::string(bytes);
}

}  // namespace corvaline
