#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WritingAutocompleteContracts/WritingPromptText.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(WritingPromptText, WordCountSplitsOnWhiteSpaceCharacters) {
    struct Case {
        const char* label;
        std::string text;
        int64_t words;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"white space only", " \t\r\n ", 0},
        {"runs of spaces", "  one   two ", 2},
        {"no-break spaces and ideographic space", "a\u00a0b\u202fc\u3000d", 4},
        {"line and paragraph separators, next line", "a\u2028b\u2029c\u0085d", 4},
        {"CR LF", "a\r\nb", 2},
        {"zero-width space is not white space", "a\u200bb", 1},
        {"mongolian vowel separator is not white space", "a\u180eb", 1},
        {"accent in a word", "cafe\u0301 ok", 2},
        // A space carrying a combining mark is one white-space character.
        {"space with combining mark", "a \u0301", 1},
        {"joined emoji and flags", "\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7!", 2},
        {"ideographs without spaces", "\u4eca\u65e5\u306f", 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(WritingPromptText::wordCount(testCase.text), testCase.words);
    }
}

TEST(WritingPromptText, LineBreakCharacters) {
    for (const std::string text : {"a\nb", "a\r\nb", "\r", "\u000b", "\u000c", "x\u0085", "\u2028", "\u2029"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(WritingPromptText::containsLineBreakCharacter(text));
    }
    for (const std::string text : {"", "a b\tc", "\u00a0", "\u3000", "\u200b"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(WritingPromptText::containsLineBreakCharacter(text));
    }
}

TEST(WritingPromptText, DroppingLeadingWordsKeepsTheRestAsItStands) {
    EXPECT_EQ(WritingPromptText::droppingLeadingWords("  one  two three ", 1), "two three ");
    EXPECT_EQ(WritingPromptText::droppingLeadingWords("one\r\ntwo", 1), "two");
    EXPECT_EQ(WritingPromptText::droppingLeadingWords("one two  ", 2), "");
    EXPECT_EQ(WritingPromptText::droppingLeadingWords("one", 3), "");
    EXPECT_EQ(WritingPromptText::droppingLeadingWords(" one", 0), " one");
}

}  // namespace
}  // namespace corvaline
