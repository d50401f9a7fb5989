#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"

#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "Tests/Main/RandomText.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Source = GoogleDocsDraftSource;
using Policy = GoogleDocsDraftExtractionPolicy;
using Extractor = GoogleDocsDraftExtractor;

constexpr auto anchored = Policy::selectionAnchoredProjection;
constexpr auto authoritative = Policy::authoritativeReconciliation;

std::optional<GoogleDocsReadableDocumentText> textArea(const std::string& text) {
    return GoogleDocsReadableDocumentText{.text = text,
                                          .isAuthoritativelyEmpty = Extractor::isBlank(text),
                                          .source = GoogleDocsDocumentTextSource::documentTextArea,
                                          .documentTextAreaLength = static_cast<int64_t>(text::utf16Length(text)),
                                          .staticFragmentTextLength = 0,
                                          .staticFragmentCount = 0};
}

std::optional<GoogleDocsReadableDocumentText> fragments(const std::string& text) {
    return GoogleDocsReadableDocumentText{.text = text,
                                          .isAuthoritativelyEmpty = false,
                                          .source = GoogleDocsDocumentTextSource::staticFragments,
                                          .documentTextAreaLength = 0,
                                          .staticFragmentTextLength = static_cast<int64_t>(text::utf16Length(text)),
                                          .staticFragmentCount = 2};
}

struct Flags {
    bool appendOnly = false;
    bool routeScoped = false;
    bool hostSettled = false;
    bool canRebase = false;
    bool mustRetain = false;
};
constexpr Flags none{};
constexpr Flags appendOnly{.appendOnly = true};

struct Expected {
    std::string draft;
    Source source;
    std::optional<std::string> verifiedProjectionBaseDraft = std::nullopt;
};

struct Case {
    const char* name;
    std::optional<GoogleDocsReadableDocumentText> text;
    GoogleDocsTextRange range;
    std::string buffer;
    std::optional<std::string> base;
    Flags flags;
    Policy policy;
    std::optional<Expected> expected;
};

std::optional<GoogleDocsDraftRead> run(const Case& testCase) {
    return Extractor::reconciledDraftRead(testCase.text, testCase.range,
                                          {.text = testCase.buffer,
                                           .baseDraft = testCase.base,
                                           .isAppendOnlySinceBaseDraft = testCase.flags.appendOnly,
                                           .isRouteScopedProvisional = testCase.flags.routeScoped,
                                           .isHostSettledProvisional = testCase.flags.hostSettled,
                                           .canRebaseVerifiedAXConflict = testCase.flags.canRebase,
                                           .mustRetainInjectedTextProjection = testCase.flags.mustRetain},
                                          testCase.policy);
}

void expectCases(const Case* begin, const Case* end) {
    for (const Case* testCase = begin; testCase != end; ++testCase) {
        SCOPED_TRACE(testCase->name);
        const auto read = run(*testCase);
        ASSERT_EQ(read.has_value(), testCase->expected.has_value());
        if (!read) continue;
        EXPECT_EQ(read->userDraft, testCase->expected->draft);
        EXPECT_EQ(read->source, testCase->expected->source) << name(read->source);
        EXPECT_EQ(read->verifiedProjectionBaseDraft, testCase->expected->verifiedProjectionBaseDraft);
    }
}

TEST(GoogleDocsDraftExtraction, WithoutTypedTextTheVerifiedPrefixDecides) {
    const Case cases[] = {
        {"a caret prefix", textArea("Hello world"), {5, 0}, "", std::nullopt, none, anchored, Expected{"Hello", Source::verifiedAXDocumentText}},
        {"a prefix is normalized", textArea("a\u00A0b\u200Bc"), {5, 0}, "", std::nullopt, none, anchored, Expected{"a bc", Source::verifiedAXDocumentText}},
        {"U+0000 only counts as nothing typed", textArea("abc"), {3, 0}, std::string("\0\0", 2), "abc", appendOnly, anchored, Expected{"abc", Source::verifiedAXDocumentText}},
        {"an empty text area at its start", textArea(""), {0, 0}, "", std::nullopt, none, anchored, Expected{"", Source::verifiedAXDocumentText}},
        {"fragments at their start prove nothing", fragments("abc"), {0, 0}, "", std::nullopt, none, anchored, std::nullopt},
        {"nothing read at the start", std::nullopt, {0, 0}, "", std::nullopt, none, anchored, std::nullopt},
        {"a selection", textArea("abc"), {0, 2}, "", std::nullopt, none, anchored, std::nullopt},
        {"an anchored caret past the text", textArea("abc"), {4, 0}, "", std::nullopt, none, anchored, std::nullopt},
        {"a caret 3 past the fragments stands for their end", fragments("abc"), {6, 0}, "", std::nullopt, none, anchored, Expected{"abc", Source::verifiedAXDocumentText}},
        {"5 past is no caret", fragments("abc"), {8, 0}, "", std::nullopt, none, anchored, std::nullopt},
        {"a caret 3 past a text area read authoritatively", textArea("abc"), {6, 0}, "", std::nullopt, none, authoritative, Expected{"abc", Source::verifiedAXDocumentText}},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(GoogleDocsDraftExtraction, RouteScopedAndDestructiveJournals) {
    const Flags routeScoped{.routeScoped = true};
    const Flags routeSettled{.routeScoped = true, .hostSettled = true};
    const Flags retain{.mustRetain = true};
    const Flags rebase{.canRebase = true};
    const Case cases[] = {
        {"a route-scoped buffer the host settled", textArea("abcd"), {4, 0}, "d", std::nullopt, routeSettled, anchored, Expected{"abcd", Source::verifiedAXDocumentText}},
        {"a route-scoped buffer not yet settled", textArea("abcd"), {4, 0}, "d", std::nullopt, routeScoped, anchored, std::nullopt},
        {"a settled route-scoped buffer without a prefix", textArea("abcd"), {0, 1}, "d", std::nullopt, routeSettled, anchored, std::nullopt},
        {"a delete the text shows", textArea("ab"), {2, 0}, "", "ab", none, anchored, Expected{"ab", Source::verifiedAXDocumentText}},
        {"a delete shown up to its spaces", textArea("a\u00A0"), {2, 0}, "", "a ", none, anchored, Expected{"a ", Source::verifiedAXDocumentText}},
        {"a delete the text does not show yet", textArea("abc"), {3, 0}, "", "ab", none, anchored, std::nullopt},
        {"injected text keeps the projection as it is", textArea("abc"), {3, 0}, "", "ab\u00A0", retain, anchored, Expected{"ab\u00A0", Source::inputBuffer}},
        {"a settled host may rebase on the text", textArea("abc"), {3, 0}, "", "ab", rebase, anchored, Expected{"abc", Source::verifiedAXDocumentText}},
        {"no prefix to rebase on", textArea("abc"), {9, 0}, "", "ab", rebase, anchored, std::nullopt},
        {"without a prefix the buffer stands in", std::nullopt, {0, 2}, "c", "a\u00A0b", none, anchored, Expected{"a bc", Source::inputBuffer}},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(GoogleDocsDraftExtraction, UnbasedMergeFindsTheTypedTextOrItsOverlap) {
    const Case cases[] = {
        {"part of the typing shows", textArea("hello wo"), {8, 0}, "lo wor", std::nullopt, none, anchored, Expected{"hello wor", Source::verifiedAXDocumentTextPlusInputBuffer, "hello wo"}},
        {"no projection base when reconciling", textArea("hello wo"), {8, 0}, "lo wor", std::nullopt, none, authoritative, Expected{"hello wor", Source::verifiedAXDocumentTextPlusInputBuffer}},
        {"all of it shows, with punctuation after", textArea("hello w."), {8, 0}, "lo w", std::nullopt, none, anchored, Expected{"hello w.", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"letters after the typing are no catch-up", textArea("hello wx"), {8, 0}, "lo w", std::nullopt, none, anchored, Expected{"hello wxlo w", Source::verifiedAXDocumentTextPlusInputBuffer}},
        {"text without white space is only overlapped", textArea("hello"), {5, 0}, "lo!", std::nullopt, none, anchored, Expected{"hello!", Source::verifiedAXDocumentTextPlusInputBuffer}},
        {"an exact caret in fragments", fragments("hello wo"), {8, 0}, "lo world", std::nullopt, none, anchored, Expected{"hello world", Source::verifiedAXDocumentTextPlusInputBuffer, "hello wo"}},
        {"a caret 3 past the end is not exact", fragments("hello wo"), {11, 0}, "lo world", std::nullopt, none, anchored, Expected{"hello world", Source::verifiedAXDocumentTextPlusInputBuffer}},
        {"a caret 5 past the end leaves the buffer", fragments("hello wo"), {13, 0}, "lo world", std::nullopt, none, anchored, Expected{"lo world", Source::inputBuffer}},
        {"no overlap at all", textArea("abc"), {3, 0}, "xyz", std::nullopt, none, anchored, Expected{"abcxyz", Source::verifiedAXDocumentTextPlusInputBuffer}},
        {"overlap counts whole characters", textArea("ok\U0001F44D"), {4, 0}, "\U0001F44D\U0001F3FD!", std::nullopt, none, anchored, Expected{"ok\U0001F44D\U0001F44D\U0001F3FD!", Source::verifiedAXDocumentTextPlusInputBuffer}},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(GoogleDocsDraftExtraction, BasedMergeTable) {
    const Flags retain{.mustRetain = true};
    const Flags rebase{.canRebase = true};
    const std::string longTail(16, ' ');
    const Case cases[] = {
        {"the text shows the typing", textArea("abcde"), {5, 0}, "de", "abc", appendOnly, anchored, Expected{"abcde", Source::verifiedAXDocumentText}},
        {"fragments show the typing", fragments("abcde"), {5, 0}, "de", "abc", appendOnly, anchored, Expected{"abcde", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"the text lags behind the typing", textArea("abcd"), {4, 0}, "de", "abc", appendOnly, anchored, Expected{"abcde", Source::verifiedAXDocumentTextPlusInputBuffer, "abcd"}},
        {"lagging, reconciled", textArea("abcd"), {4, 0}, "de", "abc", appendOnly, authoritative, Expected{"abcde", Source::verifiedAXDocumentTextPlusInputBuffer}},
        {"the text shows nothing yet", textArea("a\u00A0bc"), {4, 0}, "de", "a bc", appendOnly, anchored, Expected{"a bcde", Source::inputBuffer}},
        {"the typing up to its spaces", textArea("abcd  e"), {7, 0}, "d e", "abc", appendOnly, anchored, Expected{"abcd e", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"the typing followed by spaces", textArea("abcde \u00A0"), {7, 0}, "de", "abc", appendOnly, anchored, Expected{"abcde", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"spaces in fragments are a conflict", fragments("abcd  e"), {7, 0}, "d e", "abc", none, anchored, std::nullopt},
        {"16 units after the base are compared", textArea("abcd" + std::string(15, ' ')), {19, 0}, "d", "abc", none, anchored, Expected{"abcd", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"17 units after the base are refused", textArea("abcd" + longTail), {20, 0}, "d", "abc", none, anchored, std::nullopt},
        {"three times a long buffer is compared", textArea("xabcdef" + std::string(12, ' ')), {19, 0}, "abcdef", "x", none, anchored, Expected{"xabcdef", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"more than three times is refused", textArea("xabcdef" + std::string(13, ' ')), {20, 0}, "abcdef", "x", none, anchored, std::nullopt},
        {"another text after the base", textArea("abcxy"), {5, 0}, "de", "abc", none, anchored, std::nullopt},
        {"another text, injected text pending", textArea("abcxy"), {5, 0}, "de", "abc", retain, anchored, Expected{"abcde", Source::inputBuffer}},
        {"another text, the host settled", textArea("abcxy"), {5, 0}, "de", "abc", rebase, anchored, Expected{"abcxy", Source::verifiedAXDocumentText}},
        {"the text went beyond the typing", textArea("abcdefg"), {7, 0}, "de", "abc", appendOnly, anchored, Expected{"abcdefg", Source::verifiedAXDocumentText}},
        {"beyond the typing, not append-only", textArea("abcdefg"), {7, 0}, "de", "abc", none, anchored, std::nullopt},
        {"beyond the typing in fragments", fragments("abcdefg"), {7, 0}, "de", "abc", appendOnly, anchored, std::nullopt},
        {"a base the text does not start with", textArea("xbcde"), {5, 0}, "de", "abc", appendOnly, anchored, std::nullopt},
        {"spaces normalized when reconciling", textArea("a b"), {3, 0}, "b", "a\u00A0", none, authoritative, Expected{"a b", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"the same under projection", textArea("a b"), {3, 0}, "b", "a\u00A0", none, anchored, std::nullopt},
        {"a normalized tail when reconciling", textArea("abc "), {4, 0}, "c\u00A0", "ab", none, authoritative, Expected{"abc ", Source::verifiedAXDocumentTextRetainingInputBuffer}},
        {"a normalized tail needs an exact caret", textArea("abc "), {7, 0}, "c\u00A0", "ab", none, authoritative, std::nullopt},
        // The base is normalized once, apart from the buffer: a buffer that starts inside a
        // character reads as it does after the base.
        {"a buffer that starts inside a character", textArea("a\u00A0\uFFFDc"), {4, 0},
         "\x80"
         "c",
         "a\u00A0",
         none,
         authoritative,
         Expected{"a \uFFFDc", Source::verifiedAXDocumentTextRetainingInputBuffer}},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(GoogleDocsDraftExtraction, TheReadCarriesTheTextMetadataAndTheStrippedBuffer) {
    const Case lagging{"", textArea("abc\u00A0d"), {5, 0}, std::string("d\0e", 3), "abc ", appendOnly, anchored, std::nullopt};
    const auto read = run(lagging);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (GoogleDocsDraftRead{.rawAXDocumentText = "abc\u00A0d",
                                          .isAuthoritativelyEmptyDocument = false,
                                          .documentTextSource = GoogleDocsDocumentTextSource::documentTextArea,
                                          .documentTextAreaLength = 5,
                                          .staticFragmentTextLength = 0,
                                          .staticFragmentCount = 0,
                                          .inputBuffer = "de",
                                          .verifiedProjectionBaseDraft = "abc d",
                                          .userDraft = "abc de",
                                          .source = Source::verifiedAXDocumentTextPlusInputBuffer}));

    const Case unread{"", std::nullopt, {0, 1}, "x", std::nullopt, none, anchored, std::nullopt};
    const auto fallback = run(unread);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->rawAXDocumentText, "");
    EXPECT_EQ(fallback->documentTextSource, GoogleDocsDocumentTextSource::none);
    EXPECT_EQ(fallback->userDraft, "x");
}

// Blankness stops at the first ordinary scalar; it must be what normalizing and trimming the
// whole text answers.
TEST(GoogleDocsDraftExtraction, BlanknessIsTheNormalizedTextTrimmedToNothing) {
    const auto wholeTextBlank = [](std::string_view text) {
        return text::trimmingWhiteSpaceAndNewlines(GoogleDocsTextNormalization::normalized(text)).empty();
    };
    EXPECT_TRUE(Extractor::isBlank(""));
    EXPECT_TRUE(Extractor::isBlank(" \u00A0\u202F\u200B\uFEFF\n\u2028\u3000"));
    EXPECT_FALSE(Extractor::isBlank("\u200B\u200Da"));
    EXPECT_FALSE(Extractor::isBlank(" \x80"));
    const std::vector<std::string> pieces = {" ", "\n", "\t", "\u00A0", "\u202F", "\u200B", "\uFEFF", "\u2028",
                                             "\u3000", "\u0085", "\u200D", "\u0301", "a", "\x80", "\xE2\x80"};
    std::mt19937 random(1228);
    for (int sample = 0; sample < 5000; ++sample) {
        std::string text = testing::randomText(random, pieces, 0, 8);
        ASSERT_EQ(Extractor::isBlank(text), wholeTextBlank(text)) << ::testing::PrintToString(text);
    }
}

TEST(GoogleDocsDraftExtraction, Helpers) {
    EXPECT_EQ(Extractor::trailingTextAfterLastExactOccurrence("ab", "xabyabz"), "z");
    EXPECT_EQ(Extractor::trailingTextAfterLastExactOccurrence("", "abc"), std::nullopt);
    EXPECT_EQ(Extractor::trailingTextAfterLastExactOccurrence("q", "abc"), std::nullopt);
    // A match that ends inside a character leaves no valid remainder.
    EXPECT_EQ(Extractor::trailingTextAfterLastExactOccurrence("a\xC3", "a\u00E9"), std::nullopt);
    EXPECT_EQ(Extractor::longestSuffixPrefixOverlap("hello", "lol"), 2);
    EXPECT_EQ(Extractor::longestSuffixPrefixOverlap("abc", "abc"), 3);
    EXPECT_EQ(Extractor::longestSuffixPrefixOverlap("", "abc"), 0);
    // "e" does not end "cafe\u0301": the last character is e with its accent.
    EXPECT_EQ(Extractor::longestSuffixPrefixOverlap("cafe\u0301", "e!"), 0);
    EXPECT_TRUE(Extractor::hasOnlyGoogleDocsAXCatchupTrailingScalars(""));
    EXPECT_TRUE(Extractor::hasOnlyGoogleDocsAXCatchupTrailingScalars(" .,\u2014\u201D\n"));
    EXPECT_FALSE(Extractor::hasOnlyGoogleDocsAXCatchupTrailingScalars(" +"));
    EXPECT_TRUE(Extractor::hasGoogleDocsUnbasedRepresentationShape("a b"));
    EXPECT_FALSE(Extractor::hasGoogleDocsUnbasedRepresentationShape("ab"));
    EXPECT_FALSE(Extractor::hasGoogleDocsUnbasedRepresentationShape("  "));
    EXPECT_EQ(Extractor::projectedInputBufferDraft("c", "a\u00A0b"), "a bc");
    EXPECT_EQ(Extractor::projectedInputBufferDraft("c", std::nullopt), "c");
    EXPECT_TRUE(GoogleDocsDraftProjectionValidation::verifiedAXMatchesDestructiveProjection(
        "a b", std::string("\0b", 2), "a\u00A0"));
    EXPECT_FALSE(GoogleDocsDraftProjectionValidation::verifiedAXMatchesDestructiveProjection(std::nullopt, "", "a"));
}

}  // namespace
}  // namespace corvaline
