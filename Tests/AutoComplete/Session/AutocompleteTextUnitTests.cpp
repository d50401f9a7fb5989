#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteTextUnit.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace AutocompleteTextUnit;
using Units = std::vector<std::string>;

TEST(AutocompleteTextUnitTest, CutsTextIntoWordsAndSingleCharacters) {
    struct Case {
        std::string text;
        Units expected;
    };
    const Case cases[] = {
        {"Hello world, it's fine", {"Hello", " world", ",", " it's", " fine"}},
        {"don't", {"don't"}},
        {"rock'n'roll", {"rock'n'roll"}},
        {"e-mail", {"e-mail"}},
        {"snake_case", {"snake_case"}},
        {"x2", {"x2"}},
        {"'tis", {"'tis"}},
        {"dogs'", {"dogs", "'"}},
        {"a--b", {"a", "-", "-", "b"}},
        {"-5", {"-", "5"}},
        {"a_", {"a", "_"}},
        {"it\u2019s dogs\u2019", {"it\u2019s", " dogs", "\u2019"}},
        {"\u2018quoted\u2019", {"\u2018", "quoted", "\u2019"}},
        {"\nword", {"\nword"}},
        {"\t\r\n  word more", {"\t\r\n  word", " more"}},
        {"   ", {}},
        {"", {}},
        {"end   ", {"end"}},
        {"\u6F22\u5B57\u304B\u306A", {"\u6F22\u5B57\u304B\u306A"}},  // ideographs and kana are letters
        {"\U0001F600\U0001F44D\U0001F3FD", {"\U0001F600", "\U0001F44D\U0001F3FD"}},
        {"?!.", {"?", "!", "."}},
        {"caf\u0065\u0301 ok", {"caf\u0065\u0301", " ok"}},  // a mark stays with its letter
        {"\u2166x", {"\u2166x"}},                            // a letter number is a letter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(acceptanceUnits(c.text, std::nullopt), c.expected) << c.text;
    }
    EXPECT_EQ(acceptanceUnitPrefix("  Hello world"), "  Hello");
    EXPECT_EQ(acceptanceUnitPrefix(" \n "), std::nullopt);
    EXPECT_EQ(acceptanceUnitPrefix(""), std::nullopt);
}

TEST(AutocompleteTextUnitTest, WordStartNeedsALetterAfterAnApostrophe) {
    EXPECT_TRUE(isAcceptanceWordStart("a", std::nullopt));
    EXPECT_TRUE(isAcceptanceWordStart("7", std::nullopt));
    EXPECT_TRUE(isAcceptanceWordStart("'", std::string_view("t")));
    EXPECT_FALSE(isAcceptanceWordStart("'", std::string_view("7")));
    EXPECT_FALSE(isAcceptanceWordStart("'", std::nullopt));
    EXPECT_FALSE(isAcceptanceWordStart("-", std::string_view("a")));
}

TEST(AutocompleteTextUnitTest, PreservedPrefixKeepsItsOwnCut) {
    EXPECT_EQ(acceptanceUnits("hello world", std::string_view("hel")), (Units{"hel", "lo", " world"}));
    // Ending in white space the prefix is not kept separately.
    EXPECT_EQ(acceptanceUnits("hello world", std::string_view("hello ")), (Units{"hello", " world"}));
    EXPECT_EQ(acceptanceUnits("hello world", std::string_view("help")), (Units{"hello", " world"}));
    EXPECT_EQ(acceptanceUnits("hello world", std::string_view("")), (Units{"hello", " world"}));
    EXPECT_EQ(acceptanceUnits("hello world", std::string_view(" ")), (Units{"hello", " world"}));
    // A prefix ending inside a character keeps the cut; the tail starts with the lone mark.
    EXPECT_EQ(acceptanceUnits("e\u0301x", std::string_view("e")), (Units{"e", "\u0301", "x"}));
}

TEST(AutocompleteTextUnitTest, PreservedUnitsPassThroughVerbatim) {
    EXPECT_EQ(acceptanceUnits("hello there", Units{"hel", "lo"}), (Units{"hel", "lo", " there"}));
    EXPECT_EQ(acceptanceUnits("hello there", Units{"hel", ""}), (Units{"hello", " there"}));
    EXPECT_EQ(acceptanceUnits("hello there", Units{}), (Units{"hello", " there"}));
    EXPECT_EQ(acceptanceUnits("hello there", Units{"help"}), (Units{"hello", " there"}));
    // Kept even where the rule would cut differently, trailing white space included.
    EXPECT_EQ(acceptanceUnits("hello there", Units{"hello "}), (Units{"hello ", "there"}));
}

TEST(AutocompleteTextUnitTest, InlineSafeCharacters) {
    for (const char* safe : {"a", "e\u0301", "1\uFE0F\u20E3", "\U0001F44D\U0001F3FD", "\U0001F1EB\U0001F1F7", " ",
                             "\u00A0", "\u6F22", "\uFFFD"}) {
        EXPECT_TRUE(isInlineSafe(safe)) << safe;
    }
    for (const char* unsafe : {"\t", "\n", "\r\n", "\u2028", "\u2029", "\U0001F468\u200D\U0001F469", "\u0301",
                               " \u0301", "\U0001F3FD", "\u200B", "\uFEFF", "\uE000", "\xFF", ""}) {
        EXPECT_FALSE(isInlineSafe(unsafe)) << unsafe;
    }
}

TEST(AutocompleteTextUnitTest, InlinePrefixStopsBeforeTheFirstUnsafeCharacter) {
    EXPECT_EQ(inlineSuggestionPrefix("two words\nnext line"), "two words");
    EXPECT_EQ(inlineSuggestionPrefix("\tindented"), "");
    EXPECT_EQ(inlineSuggestionPrefix("hi \U0001F468\u200D\U0001F469 there"), "hi ");
    EXPECT_EQ(inlineSuggestionPrefix("ok \xC3"), "ok ");  // a truncated sequence is never shown
    EXPECT_EQ(inlineSuggestionPrefix("all fine"), "all fine");
}

}  // namespace
}  // namespace corvaline
