#include "SuggestionHandoff/SuggestionStringEquality.h"

#include <algorithm>
#include <cctype>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

bool sameSuggestionString(std::string_view lhs, std::string_view rhs) {
    return text::canonicallyEquivalent(lhs, rhs);
}

bool sameSuggestionStringIgnoringCase(std::string_view lhs, std::string_view rhs) {
    if (lhs == rhs) {
        return true;
    }
    if (text::isASCII(lhs) && text::isASCII(rhs)) {
        return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    }
    return text::canonicallyEquivalent(text::lowercased(lhs), text::lowercased(rhs));
}

std::string wellFormedUTF8(std::string_view bytes) {
    return text::repairingInvalidUTF8(bytes);
}

}  // namespace corvaline
