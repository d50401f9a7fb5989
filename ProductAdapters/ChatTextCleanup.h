#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Regex.h"

namespace corvaline {

// The word rules of every chat product and of the agent chats. A whitespace character is
// a Character whose first scalar has the Unicode White_Space property (so "\r\n" is one);
// a word is a maximal run of other Characters.
struct ChatTextCleanup {
    // The byte ranges of the words of `text`, in order.
    static std::vector<corvaline::text::ByteRange> wordRanges(std::string_view text);
    static std::vector<std::string> words(std::string_view text);
    static int64_t wordCount(std::string_view text);
    // The words of `text` up to `limit` of them, counted from its end: costs those words however
    // long the text is. Whether a draft has any words, or more than fit, is asked this way.
    static int64_t wordCountUpTo(std::string_view text, int64_t limit);

    // The words joined with one space: no leading or trailing whitespace, runs collapsed,
    // line breaks become spaces.
    static std::string normalizedWhitespace(std::string_view text);
    static std::string text(const std::vector<std::string>& words);
    static std::string joinedContext(const std::vector<std::string>& parts);
    // The last `limit` words; none for a limit below 1.
    static std::vector<std::string> suffixWords(std::string_view text, int64_t limit);
    // What follows the first `count` words and the whitespace after them, verbatim.
    static std::string text(int64_t byDroppingFirstWords, std::string_view from);
    // The text from the first of its last `count` words on, verbatim: what dropping the others
    // leaves, read from the end, so it costs those words however long the text is. From its first
    // word when it has no more; empty for a count below 1.
    static std::string_view lastWords(std::string_view text, int64_t count);

    // Removes the platform's whitespace-and-newline set from both ends.
    static std::string_view trimmed(std::string_view text);
    // Every U+00A0 and U+202F replaced by a space.
    static std::string replacingNonBreakingSpaces(std::string_view text);
};

}  // namespace corvaline
