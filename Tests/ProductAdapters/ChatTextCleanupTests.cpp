#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ProductAdapters/ChatTextCleanup.h"
#include "Tests/Main/RandomText.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

struct WordCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

TEST(ChatTextCleanupTest, WordsFollowWhiteSpaceOfTheFirstScalarOfEachCharacter) {
    const std::vector<WordCase> cases = {
        {"CR LF is one break", "one\r\ntwo\r\n", {"one", "two"}},
        {"no-break spaces", "a\u00A0b\u202Fc", {"a", "b", "c"}},
        {"line separator", "a\u2028b\u2029c", {"a", "b", "c"}},
        {"ideographic space", "\u65E5\u672C\u3000\u8A9E", {"\u65E5\u672C", "\u8A9E"}},
        {"emoji ZWJ sequence stays one word",
         "\U0001F469\u200D\U0001F469\u200D\U0001F467 family",
         {"\U0001F469\u200D\U0001F469\u200D\U0001F467", "family"}},
        {"combining marks stay with their letter", "Cafe\u0301 ok", {"Cafe\u0301", "ok"}},
        {"a space carrying a combining mark is whitespace", "a \u0301b", {"a", "b"}},
        {"zero-width space is not whitespace", "a\u200Bb", {"a\u200Bb"}},
        {"tabs and runs", "\t a \t\tb  ", {"a", "b"}},
        {"vertical tab and form feed are whitespace, unit separator is not",
         "a\vb\fc\x1F"
         "d",
         {"a", "b",
          "c\x1F"
          "d"}},
        {"next line", "a\u0085b", {"a", "b"}},
        {"only whitespace", " \n\u3000", {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ChatTextCleanup::words(testCase.text), testCase.words) << testCase.name;
        EXPECT_EQ(ChatTextCleanup::wordCount(testCase.text), static_cast<int64_t>(testCase.words.size())) << testCase.name;
        EXPECT_EQ(ChatTextCleanup::normalizedWhitespace(testCase.text), ChatTextCleanup::text(testCase.words))
            << testCase.name;
    }
}

TEST(ChatTextCleanupTest, DroppingFirstWordsKeepsTheRestVerbatim) {
    struct Case {
        int64_t count;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {2, "  a  b\n c d ", "c d "},
        {0, "  a  b ", "  a  b "},
        {-3, " a", " a"},
        {1, "one\r\n\r\ntwo \u00A0 three", "two \u00A0 three"},
        {1, "\U0001F469\u200D\U0001F467\u3000next\u2028line", "next\u2028line"},
        {2, "a b", ""},
        {5, "a b  ", ""},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ChatTextCleanup::text(testCase.count, testCase.text), testCase.expected) << testCase.text;
    }
}

// The last words and the words counted up to a limit are read from the end; they must be what
// dropping the first words leaves and what counting them all gives.
TEST(ChatTextCleanupTest, LastWordsAreWhatDroppingTheFirstOnesLeaves) {
    EXPECT_EQ(ChatTextCleanup::lastWords("  a  b\n c d ", 2), "c d ");
    EXPECT_EQ(ChatTextCleanup::lastWords("a b", 0), "");
    EXPECT_EQ(ChatTextCleanup::lastWords("  a b", 5), "a b");
    EXPECT_EQ(ChatTextCleanup::lastWords("a \u0301b", 1), "b");
    EXPECT_EQ(ChatTextCleanup::wordCountUpTo("  a  b\n c d ", 3), 3);
    EXPECT_EQ(ChatTextCleanup::wordCountUpTo("a b", 0), 0);
    EXPECT_EQ(ChatTextCleanup::wordCountUpTo(" \r\n\u3000", 1), 0);
    EXPECT_EQ(ChatTextCleanup::wordCountUpTo("a \u0301b", 9), 2);
    EXPECT_EQ(ChatTextCleanup::wordCountUpTo("\U0001F469\u200D\U0001F467\u00A0x", 9), 2);

    const std::vector<std::string> pieces = {"a", "b", " ", "\n", "\r\n", "\t", "\u00A0", "\u3000", "\u2028",
                                             "\u0301", "\u200D", "\U0001F469", "\u200B", "\u0600", "\x80"};
    std::mt19937 random(1228);
    for (int sample = 0; sample < 3000; ++sample) {
        std::string text = testing::randomText(random, pieces, 0, 40);
        const int64_t words = ChatTextCleanup::wordCount(text);
        ASSERT_EQ(words, static_cast<int64_t>(ChatTextCleanup::wordRanges(text).size())) << ::testing::PrintToString(text);
        for (int64_t limit = 0; limit <= words + 1; ++limit) {
            ASSERT_EQ(ChatTextCleanup::wordCountUpTo(text, limit), std::min(words, limit))
                << ::testing::PrintToString(text) << " up to " << limit;
        }
        for (int64_t dropped = 1; dropped <= words; ++dropped) {
            ASSERT_EQ(ChatTextCleanup::lastWords(text, words - dropped), ChatTextCleanup::text(dropped, text))
                << ::testing::PrintToString(text) << " dropping " << dropped;
        }
    }
}

TEST(ChatTextCleanupTest, SuffixWordsAndJoining) {
    EXPECT_EQ(ChatTextCleanup::suffixWords("a b c", 2), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ChatTextCleanup::suffixWords("a b c", 9), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(ChatTextCleanup::suffixWords("a b c", 0).empty());
    EXPECT_EQ(ChatTextCleanup::joinedContext({"a", "", "b"}), "a\n\nb");
    EXPECT_EQ(ChatTextCleanup::normalizedWhitespace("\n  Hello \r\n  world\u2028"), "Hello world");
}

}  // namespace
}  // namespace corvaline
