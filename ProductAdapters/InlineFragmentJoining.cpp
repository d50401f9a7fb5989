#include "ProductAdapters/InlineFragmentJoining.h"

#include <string_view>

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

namespace {

bool startsWithWhiteSpace(std::string_view text) {
    return !text.empty() && text::isWhiteSpace(text::decodeScalar(text, 0).scalar);
}

bool endsWithWhiteSpace(std::string_view text) {
    if (text.empty()) return false;
    const auto characters = text::graphemes(text);
    return text::isWhiteSpaceCharacter(characters.back());
}

bool startsWithClosingPunctuation(std::string_view fragment) {
    static constexpr std::string_view closing = ",.;:!?%)]}'";
    if (!fragment.empty() && closing.find(fragment.front()) != std::string_view::npos) return true;
    return fragment.starts_with("\u2019");
}

bool endsWithOpeningBracket(std::string_view text) {
    return !text.empty() && std::string_view("([{<").find(text.back()) != std::string_view::npos;
}

}  // namespace

std::string InlineFragmentJoining::joined(const std::vector<std::string>& fragments, bool collapsesInnerWhitespace) {
    std::string result;
    for (const auto& raw : fragments) {
        std::string plain = ChatTextCleanup::replacingNonBreakingSpaces(raw);
        if (collapsesInnerWhitespace) plain = ChatTextCleanup::normalizedWhitespace(plain);
        const std::string_view fragment = ChatTextCleanup::trimmed(plain);
        if (fragment.empty()) continue;
        if (!result.empty() && !endsWithWhiteSpace(result) && !startsWithWhiteSpace(fragment) &&
            !startsWithClosingPunctuation(fragment) && !endsWithOpeningBracket(result)) {
            result += ' ';
        }
        result.append(fragment);
    }
    return std::string(ChatTextCleanup::trimmed(result));
}

}  // namespace corvaline
