#include <gtest/gtest.h>

#include <limits>

#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "Tests/AutoComplete/TextAnalysisTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::distributionFacts;
using testing::distributionFactsOf;
using testing::modelEvidence;
using testing::tokenFacts;
using Availability = AutocompleteScopedTokenEvidenceAvailability;

InferenceVisibleTokenFact factAt(std::string_view text, int64_t offset, int64_t length) {
    return {.text = std::string(text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length))),
            .utf8Offset = offset,
            .utf8Length = length};
}

TEST(AutocompleteScopedTokenEvidenceTest, CoverageNeedsEveryByteWithoutGapsOrDisagreement) {
    const std::string text = "abcdef";
    using Facts = std::vector<InferenceVisibleTokenFact>;
    struct Case {
        const char* label;
        std::string text;
        Facts facts;
        bool covered;
    };
    InferenceVisibleTokenFact wrongLength = factAt(text, 0, 3);
    wrongLength.utf8Length = 4;
    InferenceVisibleTokenFact wrongText = factAt(text, 3, 3);
    wrongText.text = "xyz";
    InferenceVisibleTokenFact overflowing = factAt(text, 3, 3);
    overflowing.utf8Offset = std::numeric_limits<int64_t>::max() - 1;
    InferenceVisibleTokenFact negative = factAt(text, 0, 3);
    negative.utf8Offset = -3;
    const Case cases[] = {
        {"two tokens", text, {factAt(text, 0, 3), factAt(text, 3, 3)}, true},
        {"out of order", text, {factAt(text, 3, 3), factAt(text, 0, 3)}, true},
        {"out of order with a gap", text, {factAt(text, 4, 2), factAt(text, 0, 3)}, false},
        {"in order after an overlap", text, {factAt(text, 0, 4), factAt(text, 2, 1), factAt(text, 4, 2)}, true},
        {"overlap", text, {factAt(text, 0, 3), factAt(text, 3, 3), factAt(text, 2, 2)}, true},
        {"gap", text, {factAt(text, 0, 3), factAt(text, 4, 2)}, false},
        {"uncovered tail", text, {factAt(text, 0, 3), factAt(text, 3, 2)}, false},
        {"empty text, no facts", "", {}, true},
        {"empty text, a fact", "", {factAt(text, 0, 0)}, false},
        {"only zero-length facts", text, {factAt(text, 0, 0), factAt(text, 3, 0)}, false},
        {"zero-length fact ignored", text, {factAt(text, 0, 6), {.utf8Offset = 9, .utf8Length = 0}}, true},
        {"negative length ignored", text, {factAt(text, 0, 6), {.text = "x", .utf8Offset = 2, .utf8Length = -1}}, true},
        {"length disagrees with text", text, {wrongLength, factAt(text, 3, 3)}, false},
        {"text disagrees with bytes", text, {factAt(text, 0, 3), wrongText}, false},
        {"offset near the largest value", text, {factAt(text, 0, 3), overflowing}, false},
        {"negative offset", text, {negative, factAt(text, 0, 6)}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutocompleteScopedTokenEvidence::validatesExactCoverage(c.text, c.facts), c.covered) << c.label;
    }
}

TEST(AutocompleteTokenEvidenceProjectionTest, ScopesFreshModelText) {
    const AutocompleteScopedTokenEvidence exact = modelEvidence({"Hel", "lo"}, InferenceGenerationTermination::stopToken);
    EXPECT_EQ(exact.availability, Availability::exactModelContinuation);
    EXPECT_EQ(exact.visibleTokenFacts.size(), 2u);

    const AutocompleteScopedTokenEvidence misaligned =
        AutocompleteTokenEvidenceProjection::modelContinuation("Help", distributionFacts({"Hel", "lo"}, std::nullopt));
    EXPECT_EQ(misaligned.availability, Availability::invalidRuntimeAlignment);
    EXPECT_TRUE(misaligned.visibleTokenFacts.empty());
    EXPECT_EQ(misaligned.runtimeFacts.visibleTokenFacts().size(), 2u);  // the runtime record is kept whole

    const AutocompleteScopedTokenEvidence missing =
        AutocompleteTokenEvidenceProjection::modelContinuation("Hello", distributionFactsOf({}, std::nullopt));
    EXPECT_EQ(missing.availability, Availability::unavailableMissingVisibleTokenFacts);
}

TEST(AutocompleteTokenEvidenceProjectionTest, SuffixInsideATokenKeepsAShorterFact) {
    const std::vector<std::string> tokens{"Hello", " wor", "ld"};
    const std::string source = testing::joinedTokens(tokens);
    const std::optional<AutocompleteScopedTokenEvidence> projected =
        AutocompleteTokenEvidenceProjection::keepingSuffix("orld", source, modelEvidence(tokens, std::nullopt));
    ASSERT_TRUE(projected);
    EXPECT_EQ(projected->availability, Availability::exactLocalProjection);
    ASSERT_EQ(projected->visibleTokenFacts.size(), 2u);
    EXPECT_EQ(projected->visibleTokenFacts[0].text, "or");
    EXPECT_EQ(projected->visibleTokenFacts[0].utf8Offset, 0);
    EXPECT_EQ(projected->visibleTokenFacts[0].utf8Length, 2);
    EXPECT_EQ(projected->visibleTokenFacts[0].sampledTokenIndex, 1);  // other fields unchanged
    EXPECT_EQ(projected->visibleTokenFacts[1].text, "ld");
    EXPECT_EQ(projected->visibleTokenFacts[1].utf8Offset, 2);
    EXPECT_EQ(projected->runtimeFacts, modelEvidence(tokens, std::nullopt).runtimeFacts);

    // The whole source is a suffix of itself and projects exactly.
    const auto whole = AutocompleteTokenEvidenceProjection::keepingSuffix(source, source, modelEvidence(tokens, std::nullopt));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->availability, Availability::exactLocalProjection);
    EXPECT_EQ(whole->visibleTokenFacts, tokenFacts(tokens));
}

TEST(AutocompleteTokenEvidenceProjectionTest, ProjectionsThatCannotStayExactDropTheFacts) {
    const std::vector<std::string> tokens{"caf\u00E9", " ok"};  // the acute accent is two bytes
    const std::string source = testing::joinedTokens(tokens);
    const AutocompleteScopedTokenEvidence evidence = modelEvidence(tokens, std::nullopt);
    const auto expectNonExact = [&](const std::optional<AutocompleteScopedTokenEvidence>& result, const char* label) {
        ASSERT_TRUE(result) << label;
        EXPECT_EQ(result->availability, Availability::unavailableAfterNonExactProjection) << label;
        EXPECT_TRUE(result->visibleTokenFacts.empty()) << label;
        EXPECT_EQ(result->runtimeFacts, evidence.runtimeFacts) << label;
    };
    // The cut falls between the two bytes of U+00E9.
    expectNonExact(AutocompleteTokenEvidenceProjection::keepingSuffix(source.substr(4), source, evidence), "inside a character");
    expectNonExact(AutocompleteTokenEvidenceProjection::keepingSuffix("", source, evidence), "empty suffix");
    expectNonExact(AutocompleteTokenEvidenceProjection::keepingSuffix("cafe\u0301 ok", source, evidence), "other normalization");
    expectNonExact(AutocompleteTokenEvidenceProjection::project(source, {.lowerBound = -1, .upperBound = 2}, evidence), "negative");
    expectNonExact(AutocompleteTokenEvidenceProjection::project(source, {.lowerBound = 2, .upperBound = 99}, evidence), "past end");
    expectNonExact(AutocompleteTokenEvidenceProjection::project(source, {.lowerBound = 3, .upperBound = 1}, evidence), "reversed");

    AutocompleteScopedTokenEvidence merged = evidence;
    merged.availability = Availability::unavailableAfterChunkMerge;
    merged.visibleTokenFacts.clear();
    expectNonExact(AutocompleteTokenEvidenceProjection::keepingSuffix(" ok", source, merged), "not exact before");

    AutocompleteScopedTokenEvidence misreported = evidence;
    misreported.visibleTokenFacts[1].utf8Length = 4;  // its text has 3 bytes
    expectNonExact(AutocompleteTokenEvidenceProjection::keepingSuffix(" ok", source, misreported), "wrong length");

    AutocompleteScopedTokenEvidence gap = evidence;
    gap.visibleTokenFacts.pop_back();
    expectNonExact(AutocompleteTokenEvidenceProjection::keepingSuffix("\u00E9 ok", source, gap), "uncovered");

    EXPECT_EQ(AutocompleteTokenEvidenceProjection::keepingSuffix(" ok", source, std::nullopt), std::nullopt);
    EXPECT_EQ(AutocompleteTokenEvidenceProjection::keepingSuffix("zz", source, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace corvaline
