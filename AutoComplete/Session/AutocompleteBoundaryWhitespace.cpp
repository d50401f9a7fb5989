#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"

#include <algorithm>

#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteBoundaryWhitespace {

bool isInlineBoundaryWhitespace(std::string_view character) {
    if (!text::isWhiteSpaceCharacter(character)) return false;
    const std::vector<char32_t> scalars = text::scalars(character);
    return std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return text::generalCategory(scalar) == text::GeneralCategory::spaceSeparator;
    });
}

bool isInlineBoundaryWhitespaceOnly(std::string_view text) {
    if (text.empty()) return false;
    const std::vector<std::string_view> characters = text::graphemes(text);
    return std::all_of(characters.begin(), characters.end(), isInlineBoundaryWhitespace);
}

bool precedingTextOwnsBoundaryWhitespace(std::string_view text) {
    if (text.empty()) return false;
    return text::isWhiteSpaceCharacter(text::lastGrapheme(text));
}

std::string canonicalContinuation(std::string_view continuation, std::string_view precedingText) {
    std::size_t whitespaceEnd = 0;
    for (std::string_view character : text::graphemes(continuation)) {
        if (!isInlineBoundaryWhitespace(character)) break;
        whitespaceEnd += character.size();
    }
    if (whitespaceEnd == 0) return std::string(continuation);
    const std::string_view remainder = continuation.substr(whitespaceEnd);
    if (precedingTextOwnsBoundaryWhitespace(precedingText)) return std::string(remainder);
    std::string result = " ";
    result.append(remainder);
    return result;
}

}  // namespace corvaline::AutocompleteBoundaryWhitespace
