#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/UnicodeText.h"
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

// ASCII text, counted without segmenting it, has the words its characters give, whatever its
// control bytes and white space (CR LF, vertical tab, form feed, the separators 1C-1F, DEL).
TEST(WritingPromptText, WordCountOfASCIITextIsTheCountOfItsCharacters) {
    const auto byCharacters = [](std::string_view text) {
        int64_t words = 0;
        bool inWord = false;
        for (const auto character : text::graphemes(text)) {
            const bool white = text::isWhiteSpaceCharacter(character);
            if (!white && !inWord) ++words;
            inWord = !white;
        }
        return words;
    };
    std::mt19937 random(20261228);
    std::uniform_int_distribution<int> byte(0, 127);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> length(0, 40);
    const std::string white = " \t\n\r\v\f\r\n\x1c\x1f";
    for (int sample = 0; sample < 3000; ++sample) {
        std::string text;
        for (int index = length(random); index > 0; --index) {
            text += kind(random) == 0 ? white[static_cast<size_t>(byte(random)) % white.size()] : static_cast<char>(byte(random));
        }
        ASSERT_EQ(WritingPromptText::wordCount(text), byCharacters(text)) << "sample " << sample;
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
