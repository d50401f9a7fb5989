#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InferenceContracts/InferenceEvidenceSchema.h"
#include "InferenceContracts/InferenceTokenDistributionFacts.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

InferenceVisibleTokenFact fact(int64_t sampledTokenIndex, std::string text, int64_t offset) {
    const auto length = static_cast<int64_t>(text.size());
    return {.sampledTokenIndex = sampledTokenIndex, .text = std::move(text), .utf8Offset = offset, .utf8Length = length};
}

TEST(InferenceTokenDistributionFactsTest, DerivesReturnedVisibleCountFromDistinctSampledIndexes) {
    const InferenceTokenDistributionFacts facts({.visibleTokenFacts = {fact(0, "He", 0), fact(1, "l", 2), fact(1, "lo", 3)}});
    EXPECT_EQ(facts.returnedVisibleTokenCount(), 2);

    const InferenceTokenDistributionFacts given(
        {.returnedVisibleTokenCount = 9, .visibleTokenFacts = {fact(0, "He", 0), fact(1, "l", 2)}});
    EXPECT_EQ(given.returnedVisibleTokenCount(), 9);
}

TEST(InferenceTokenDistributionFactsTest, DerivesNonReplayCountWithoutGoingNegative) {
    struct Case {
        int64_t generated;
        int64_t skipped;
        std::optional<int64_t> given;
        int64_t expected;
    };
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        {5, 7, std::nullopt, 0},
        {7, 5, std::nullopt, 2},
        {5, 5, std::nullopt, 0},
        {5, 7, -4, -4},                            // a given count is stored as it came
        {highest, lowest, std::nullopt, highest},  // untrusted extremes saturate instead of overflowing
        {highest, -1, std::nullopt, highest},
        {lowest, highest, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const InferenceTokenDistributionFacts facts(
            {.generatedTokenCount = c.generated, .healingSkippedTokenCount = c.skipped, .nonReplaySampledTokenCount = c.given});
        EXPECT_EQ(facts.nonReplaySampledTokenCount(), c.expected) << c.generated << " - " << c.skipped;
    }
}

TEST(InferenceVisibleTokenFactTest, ComparesEveryFieldNumerically) {
    const InferenceVisibleTokenFact base = fact(0, "Hi", 0);
    InferenceVisibleTokenFact healed = base;
    healed.selectionWasConstrainedByTokenHealing = true;
    EXPECT_NE(base, healed);

    InferenceVisibleTokenFact withProbability = base;
    withProbability.rawValidVocabularyTokenProbability = 0.5f;
    EXPECT_EQ(withProbability, withProbability);
    EXPECT_NE(withProbability, base);

    InferenceVisibleTokenFact notANumber = base;
    notANumber.selectionDomainEntropyNats = std::nanf("");
    EXPECT_NE(notANumber, notANumber);  // numeric equality: NaN equals nothing

    InferenceVisibleTokenFact signedZero = base;
    signedZero.rawValidVocabularySelectedToTopLogitDelta = -0.0f;
    InferenceVisibleTokenFact positiveZero = base;
    positiveZero.rawValidVocabularySelectedToTopLogitDelta = 0.0f;
    EXPECT_EQ(signedZero, positiveZero);
}

TEST(InferenceTokenDistributionFactsTest, ComparesVisibleFactsAndDerivedCounts) {
    const InferenceTokenDistributionFacts::Fields fields{
        .generatedTokenCount = 2,
        .generationTermination = InferenceGenerationTermination::stopToken,
        .visibleTokenFacts = {fact(0, "He", 0), fact(1, "llo", 2)},
    };
    const InferenceTokenDistributionFacts facts(fields);
    EXPECT_EQ(facts, InferenceTokenDistributionFacts(fields));
    EXPECT_EQ(facts.generationTermination(), InferenceGenerationTermination::stopToken);
    ASSERT_EQ(facts.visibleTokenFacts().size(), 2u);
    EXPECT_EQ(facts.visibleTokenFacts()[1].text, "llo");

    InferenceTokenDistributionFacts::Fields changedFact = fields;
    changedFact.visibleTokenFacts[1].selectedTokenId = 42;
    EXPECT_NE(facts, InferenceTokenDistributionFacts(changedFact));

    // A derived count equals the same count given explicitly.
    InferenceTokenDistributionFacts::Fields explicitCounts = fields;
    explicitCounts.nonReplaySampledTokenCount = 2;
    explicitCounts.returnedVisibleTokenCount = 2;
    EXPECT_EQ(facts, InferenceTokenDistributionFacts(explicitCounts));

    InferenceTokenDistributionFacts::Fields running = fields;
    running.generationTermination = std::nullopt;
    EXPECT_NE(facts, InferenceTokenDistributionFacts(running));
}

TEST(InferenceEnumerationsTest, ConvertExactRawValuesOnly) {
    const InferenceGenerationTermination all[] = {
        InferenceGenerationTermination::stopToken,
        InferenceGenerationTermination::visibleTokenBudget,
        InferenceGenerationTermination::healingReplayLimit,
        InferenceGenerationTermination::modelTokenLimit,
        InferenceGenerationTermination::inlineBoundary,
        InferenceGenerationTermination::producerCancelled,
        InferenceGenerationTermination::streamEnded,
    };
    for (InferenceGenerationTermination termination : all) {
        EXPECT_EQ(inferenceGenerationTermination(name(termination)), termination) << name(termination);
    }
    EXPECT_EQ(name(InferenceGenerationTermination::inlineBoundary), "inlineBoundary");
    EXPECT_EQ(inferenceGenerationTermination("InlineBoundary"), std::nullopt);
    EXPECT_EQ(inferenceGenerationTermination(""), std::nullopt);
    EXPECT_EQ(inferenceGenerationTermination("stopToken "), std::nullopt);

    EXPECT_EQ(inferenceTokenSelectionMethod("deterministicArgmax"), InferenceTokenSelectionMethod::deterministicArgmax);
    EXPECT_EQ(name(InferenceTokenSelectionMethod::deterministicArgmax), "deterministicArgmax");
    EXPECT_EQ(inferenceTokenSelectionMethod("DeterministicArgmax"), std::nullopt);

    EXPECT_EQ(InferenceEvidenceSchema::currentVersion, "raw-valid-vocabulary-v1");
}

}  // namespace
}  // namespace corvaline
