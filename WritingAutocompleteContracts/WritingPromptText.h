#pragma once

#include <cstdint>
#include <string_view>

namespace corvaline {

// The text measures prompt budgets are written in. A character is a user-perceived
// character; it is white space when its first scalar has the White_Space property,
// and a line break when its first scalar is U+000A to U+000D, U+0085, U+2028 or
// U+2029 (so CR LF is one line break). A word is a maximal run of characters that
// are not white space.
struct WritingPromptText {
    static int64_t wordCount(std::string_view text);
    static bool containsLineBreakCharacter(std::string_view text);

    // `text` without its first `count` words and the white space around them; empty
    // when fewer words are there, or only white space follows them. Trailing white
    // space after the remaining words is kept.
    static std::string_view droppingLeadingWords(std::string_view text, int64_t count);
};

}  // namespace corvaline
