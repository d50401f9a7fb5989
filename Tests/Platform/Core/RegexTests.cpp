#include "Platform/Core/Regex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvaline::text {
namespace CORVALINE_FILE_LOCAL {

Regex compiled(std::string_view pattern, RegexOptions options = {}) {
    std::optional<Regex> regex = Regex::make(pattern, options);
    EXPECT_TRUE(regex.has_value()) << pattern;
    return regex ? *regex : *Regex::make("(?!)");
}

std::vector<ByteRange> rangesOf(const std::vector<RegexMatch>& matches) {
    std::vector<ByteRange> ranges;
    for (const RegexMatch& match : matches) ranges.push_back(match.range());
    return ranges;
}

TEST(Regex, MalformedPatternsDoNotCompile) {
    for (std::string_view pattern : {"(", "[a-", "a{2,1}", "\\", "*a", "(?<n>a)(?<n>b)", "\xFF"}) {
        EXPECT_FALSE(Regex::make(pattern).has_value()) << pattern;
    }
    const std::optional<Regex> regex = Regex::make("a+", {.caseInsensitive = true});
    ASSERT_TRUE(regex.has_value());
    EXPECT_EQ(regex->pattern(), "a+");
    EXPECT_EQ(regex->options(), (RegexOptions{.caseInsensitive = true}));
}

TEST(Regex, MatchRangesAreByteOffsetsIntoTheUTF8Input) {
    const std::string input = "\u00A1h\u00E9llo w\u00F6rld!";
    const Regex letters = compiled("\\p{L}+");
    const std::optional<RegexMatch> first = letters.search(input);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->range(), (ByteRange{.begin = 2, .end = 8}));
    EXPECT_EQ(first->range().of(input), "h\u00E9llo");
    EXPECT_EQ(rangesOf(letters.allMatches(input)), (std::vector<ByteRange>{{2, 8}, {9, 15}}));
}

TEST(Regex, CaptureGroupsThatTookNoPartAreAbsent) {
    const std::string input = "a=1 b= \u00E9=3";
    const std::vector<RegexMatch> matches = compiled("(\\w+)=(\\d+)?").allMatches(input);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].groupText(input, 1), "a");
    EXPECT_EQ(matches[0].groupText(input, 2), "1");
    EXPECT_EQ(matches[1].groupText(input, 1), "b");
    EXPECT_EQ(matches[1].group(2), std::nullopt);
    EXPECT_EQ(matches[2].groupText(input, 1), "\u00E9");
    EXPECT_EQ(matches[2].group(2), (ByteRange{.begin = 10, .end = 11}));
    EXPECT_EQ(matches[2].group(3), std::nullopt);  // no such group
}

TEST(Regex, FullMatchMustCoverTheWholeInput) {
    const Regex digits = compiled("\\d+");
    EXPECT_TRUE(digits.fullMatch("123").has_value());
    EXPECT_FALSE(digits.fullMatch("123a").has_value());
    EXPECT_FALSE(digits.fullMatch("").has_value());
    EXPECT_TRUE(digits.matchesAnywhere("a123"));
    EXPECT_FALSE(digits.matchesAnywhere("abc"));
}

TEST(Regex, OptionsChangeCaseLinesAndDot) {
    const struct {
        const char* pattern;
        RegexOptions options;
        const char* input;
        bool found;
    } cases[] = {
        {"\u00C9T\u00C9", {}, "\u00E9t\u00E9", false},
        {"\u00C9T\u00C9", {.caseInsensitive = true}, "\u00E9t\u00E9", true},
        {"^b$", {}, "a\nb\nc", false},
        {"^b$", {.multiline = true}, "a\nb\nc", true},
        {"^b$", {.multiline = true}, "a\u2028b\u2028c", true},
        {"a.b", {}, "a\nb", false},
        {"a.b", {.dotMatchesAll = true}, "a\nb", true},
        {"a.b", {}, "a\u00E9b", true},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(compiled(row.pattern, row.options).matchesAnywhere(row.input), row.found)
            << row.pattern << " in " << row.input;
    }
}

TEST(Regex, SearchStartsAtAByteOffset) {
    const Regex a = compiled("a");
    EXPECT_EQ(a.search("aXa", 1)->range(), (ByteRange{2, 3}));
    EXPECT_FALSE(a.search("aXa", 3).has_value());
    EXPECT_FALSE(a.search("aXa", 4).has_value());
    // An offset inside a sequence moves on to the next scalar.
    const Regex eAcute = compiled("\u00E9");
    EXPECT_EQ(eAcute.search("\u00E9\u00E9", 1)->range(), (ByteRange{2, 4}));
}

TEST(Regex, EmptyMatchesAdvanceByWholeScalars) {
    EXPECT_EQ(rangesOf(compiled("x*").allMatches("ab")), (std::vector<ByteRange>{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(rangesOf(compiled("x*").allMatches("\u00E9\U0001F600")),
              (std::vector<ByteRange>{{0, 0}, {2, 2}, {6, 6}}));
}

TEST(Regex, CharactersAndInvalidBytesMatchAsUnits) {
    // \X is one character: the toned emoji is one match, the flag pair another.
    EXPECT_EQ(rangesOf(compiled("\\X").allMatches("\U0001F44D\U0001F3FDa\U0001F1EB\U0001F1F7")),
              (std::vector<ByteRange>{{0, 8}, {8, 9}, {9, 17}}));
    // A truncated sequence is one U+FFFD, never split.
    EXPECT_EQ(rangesOf(compiled(".").allMatches("a\xE2\x82"
                                                "b")),
              (std::vector<ByteRange>{{0, 1}, {1, 3}, {3, 4}}));
    EXPECT_EQ(rangesOf(compiled("\uFFFD").allMatches("\x80x\xFF")), (std::vector<ByteRange>{{0, 1}, {2, 3}}));
}

TEST(Regex, ReplacingAllUsesGroupReferences) {
    const Regex mail = compiled("(\\w+)@(\\w+)");
    EXPECT_EQ(mail.replacingAll("ann@host, b\u00F6b@h\u00F6st", "$2 at $1"), "host at ann, h\u00F6st at b\u00F6b");
    EXPECT_EQ(mail.replacingAll("ann@host", "\\$1"), "$1");
    EXPECT_EQ(mail.replacingAll("no address", "$1"), "no address");
    EXPECT_EQ(mail.replacingAll("ann@host", "$3"), std::nullopt);
    EXPECT_EQ(compiled("\\s+").replacingAll("a \u00A0\tb", " "), "a b");
}

TEST(Regex, CopiesShareTheCompiledPattern) {
    std::optional<Regex> original = Regex::make("b+");
    ASSERT_TRUE(original.has_value());
    const Regex copy = *original;
    original.reset();
    EXPECT_EQ(copy.search("abbc")->range(), (ByteRange{1, 3}));
}

}  // namespace
}  // namespace corvaline::text
