#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <unordered_set>

#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace utf8 = AutocompleteUTF8Text;

constexpr std::string_view eAcute = "\u00E9";       // precomposed
constexpr std::string_view eCombining = "e\u0301";  // e + combining acute
constexpr std::string_view eGrave = "\u00E8";

TEST(AutocompleteUTF8TextTest, DropsPrefixesAndSuffixesByExactBytes) {
    EXPECT_EQ(utf8::droppingPrefix("", "abc"), "abc");
    EXPECT_EQ(utf8::droppingPrefix("abc", "abc"), "");
    EXPECT_EQ(utf8::droppingPrefix("abcd", "abc"), std::nullopt);
    // Canonically equivalent is not equal.
    EXPECT_EQ(utf8::droppingPrefix(eAcute, std::string(eCombining) + "x"), std::nullopt);
    // The cut may leave a combining mark without its base.
    EXPECT_EQ(utf8::droppingPrefix("e", std::string(eCombining) + "x"), "\u0301x");

    EXPECT_TRUE(utf8::hasSuffix("", "abc"));
    EXPECT_TRUE(utf8::hasSuffix("", ""));
    EXPECT_FALSE(utf8::hasSuffix("xabc", "abc"));
    EXPECT_FALSE(utf8::hasSuffix(eAcute, std::string("caf") + std::string(eCombining)));
    EXPECT_EQ(utf8::droppingSuffix("bc", "abc"), "a");
    EXPECT_EQ(utf8::droppingSuffix("abc", "abc"), "");
    EXPECT_EQ(utf8::droppingSuffix("x", "abc"), std::nullopt);
}

TEST(AutocompleteUTF8TextTest, FindsTheOneContiguousInsertion) {
    struct Case {
        std::string previous;
        std::string next;
        std::optional<utf8::Insertion> expected;
    };
    const Case cases[] = {
        {"ab", "ab", std::nullopt},
        {"abc", "ab", std::nullopt},
        {"ac", "abc", utf8::Insertion{1, "b"}},
        {"ab", "xab", utf8::Insertion{0, "x"}},
        {"ab", "xyz", std::nullopt},
        {"ab", "abb", utf8::Insertion{2, "b"}},  // placed as late as possible
        {"", "hi", utf8::Insertion{0, "hi"}},
        // The common run of two bytes ends inside U+00E8, so the insertion starts before it.
        {"a" + std::string(eAcute), "a" + std::string(eGrave) + std::string(eAcute), utf8::Insertion{1, std::string(eGrave)}},
        {"ab",
         "a\xFF"
         "b",
         std::nullopt},  // the inserted bytes are not valid UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::insertion(c.previous, c.next), c.expected) << c.previous << " -> " << c.next;
    }
}

TEST(AutocompleteUTF8TextTest, InsertsOnlyAtScalarBoundariesInsideTheText) {
    const std::string base = std::string(eAcute) + "t";
    EXPECT_EQ(utf8::inserting("x", 0, base), "x" + base);
    EXPECT_EQ(utf8::inserting("x", 2, base), std::string(eAcute) + "xt");
    EXPECT_EQ(utf8::inserting("x", 3, base), base + "x");
    EXPECT_EQ(utf8::inserting("x", 1, base), std::nullopt);
    EXPECT_EQ(utf8::inserting("x", -1, base), std::nullopt);
    EXPECT_EQ(utf8::inserting("x", 4, base), std::nullopt);
    EXPECT_EQ(utf8::inserting("x", std::numeric_limits<int64_t>::max(), base), std::nullopt);
}

TEST(AutocompleteUTF8TextTest, KeysCompareAndHashByBytesAlone) {
    const utf8::Key precomposed = utf8::Key::from(std::string(eAcute));
    const utf8::Key decomposed = utf8::Key::from(std::string(eCombining));
    EXPECT_NE(precomposed, decomposed);

    utf8::Key relabelled = precomposed;
    relabelled.text = "something else";
    EXPECT_EQ(precomposed, relabelled);
    EXPECT_EQ(std::hash<utf8::Key>{}(precomposed), std::hash<utf8::Key>{}(relabelled));

    const std::set<utf8::Key> ordered{precomposed, decomposed, relabelled};
    EXPECT_EQ(ordered.size(), 2u);
    const std::unordered_set<utf8::Key> hashed{precomposed, decomposed, relabelled};
    EXPECT_EQ(hashed.size(), 2u);
}

// Long drafts, so that a concatenation found to hold is remembered.
TEST(AutocompleteUTF8TextTest, SharedTextChecksAnswerAsTheByteChecksAfterAConcatenationIsRemembered) {
    const SharedText before(std::string(1000, 'a') + "caf");
    const SharedText after(std::string(before) + std::string(eCombining));
    const SharedText sameBytesAsAfter{std::string(after)};
    const SharedText other(std::string(1000, 'a') + "caf" + std::string(eAcute));

    EXPECT_TRUE(utf8::isConcatenation(after, before, eCombining));
    // Remembered by buffers, never by bytes that only look alike or by the length alone.
    EXPECT_FALSE(utf8::isConcatenation(after, before, eAcute));
    EXPECT_FALSE(utf8::isConcatenation(other, before, eCombining));
    EXPECT_TRUE(utf8::isConcatenation(other, before, eAcute));
    EXPECT_TRUE(utf8::isConcatenation(sameBytesAsAfter, before, eCombining));
    EXPECT_TRUE(utf8::hasPrefix(before, after));
    EXPECT_FALSE(utf8::hasPrefix(after, before));
    EXPECT_FALSE(utf8::hasPrefix(SharedText(std::string(1000, 'a') + "cab"), after));
    EXPECT_TRUE(utf8::hasPrefix(SharedText(), after));
    // More concatenations than are remembered still answer by their bytes.
    for (int round = 0; round < 8; ++round) {
        const SharedText longer(std::string(after) + std::string(static_cast<std::size_t>(round + 1), 'z'));
        EXPECT_TRUE(utf8::isConcatenation(longer, after, std::string(static_cast<std::size_t>(round + 1), 'z')));
        EXPECT_FALSE(utf8::isConcatenation(longer, after, std::string(static_cast<std::size_t>(round + 1), 'y')));
    }
    EXPECT_TRUE(utf8::isConcatenation(after, before, eCombining));
    EXPECT_FALSE(utf8::isConcatenation(before, after, ""));
}

TEST(AutocompleteUTF8TextTest, APrefixFoundIsRememberedWithTheCharactersAfterIt) {
    const SharedText draft(std::string(1000, 'a'));
    const SharedText typed(std::string(draft) + " b" + std::string(eCombining));
    const SharedText mistyped(std::string(999, 'a') + "x b" + std::string(eCombining));
    EXPECT_TRUE(utf8::hasPrefix(draft, typed));
    EXPECT_FALSE(utf8::hasPrefix(draft, mistyped));
    EXPECT_TRUE(utf8::isConcatenation(typed, draft, " b" + std::string(eCombining)));
    EXPECT_FALSE(utf8::isConcatenation(typed, draft, " c" + std::string(eCombining)));
    EXPECT_FALSE(utf8::isConcatenation(mistyped, draft, " b" + std::string(eCombining)));
    EXPECT_FALSE(utf8::isConcatenation(typed, mistyped, ""));
}

TEST(AutocompleteUTF8TextTest, RangeTestRejectsOverflowingUntrustedValues) {
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    EXPECT_TRUE(utf8::rangeIsWithin(0, 6, 6));
    EXPECT_TRUE(utf8::rangeIsWithin(6, 0, 6));
    EXPECT_FALSE(utf8::rangeIsWithin(7, 0, 6));
    EXPECT_FALSE(utf8::rangeIsWithin(3, 4, 6));
    EXPECT_FALSE(utf8::rangeIsWithin(-1, 1, 6));
    EXPECT_FALSE(utf8::rangeIsWithin(1, -1, 6));
    EXPECT_FALSE(utf8::rangeIsWithin(2, highest, 6));
    EXPECT_FALSE(utf8::rangeIsWithin(highest, highest, 6));
}

}  // namespace
}  // namespace corvaline
