#include "InferenceContracts/InferenceTokenDistributionFacts.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace corvaline {

namespace {

// The counts come from outside the system: the difference is taken without signed overflow and
// saturates at the largest count.
int64_t nonNegativeDifference(int64_t minuend, int64_t subtrahend) {
    if (minuend <= subtrahend) return 0;
    const uint64_t difference = static_cast<uint64_t>(minuend) - static_cast<uint64_t>(subtrahend);
    return static_cast<int64_t>(std::min<uint64_t>(difference, std::numeric_limits<int64_t>::max()));
}

int64_t distinctSampledTokenIndexCount(const std::vector<InferenceVisibleTokenFact>& facts) {
    std::set<int64_t> indexes;
    for (const InferenceVisibleTokenFact& fact : facts) indexes.insert(fact.sampledTokenIndex);
    return static_cast<int64_t>(indexes.size());
}

}  // namespace

InferenceTokenDistributionFacts::InferenceTokenDistributionFacts(Fields fields)
    : selectionMethod_(fields.selectionMethod),
      rawValidVocabularyMeanTokenProbability_(fields.rawValidVocabularyMeanTokenProbability),
      rawValidVocabularyMeanTokenLogProbability_(fields.rawValidVocabularyMeanTokenLogProbability),
      rawValidVocabularyPivotTokenProbability_(fields.rawValidVocabularyPivotTokenProbability),
      rawValidVocabularyMinimumTokenProbability_(fields.rawValidVocabularyMinimumTokenProbability),
      rawValidVocabularyMeanEntropyNats_(fields.rawValidVocabularyMeanEntropyNats),
      rawValidVocabularyPivotEntropyNats_(fields.rawValidVocabularyPivotEntropyNats),
      rawValidVocabularyMaximumEntropyNats_(fields.rawValidVocabularyMaximumEntropyNats),
      rawValidVocabularyMaximumSelectedTokenRank_(fields.rawValidVocabularyMaximumSelectedTokenRank),
      rawValidVocabularyMeanTop1ToTop2LogitMargin_(fields.rawValidVocabularyMeanTop1ToTop2LogitMargin),
      rawValidVocabularyPivotTop1ToTop2LogitMargin_(fields.rawValidVocabularyPivotTop1ToTop2LogitMargin),
      healingCompatibleMeanRawProbabilityMass_(fields.healingCompatibleMeanRawProbabilityMass),
      healingCompatiblePivotRawProbabilityMass_(fields.healingCompatiblePivotRawProbabilityMass),
      selectionDomainMeanTokenProbability_(fields.selectionDomainMeanTokenProbability),
      rawModelMeanNonTokenOutputProbabilityMass_(fields.rawModelMeanNonTokenOutputProbabilityMass),
      rawModelMeanPadTokenProbability_(fields.rawModelMeanPadTokenProbability),
      generationVocabularyMaskWasAppliedToAllSamples_(fields.generationVocabularyMaskWasAppliedToAllSamples),
      generationVocabularyFailureCount_(fields.generationVocabularyFailureCount),
      modelOutputVocabularySize_(fields.modelOutputVocabularySize),
      validGenerationVocabularySize_(fields.validGenerationVocabularySize),
      excludedPadTokenId_(fields.excludedPadTokenId),
      generatedTokenCount_(fields.generatedTokenCount),
      healingSkippedTokenCount_(fields.healingSkippedTokenCount),
      healingVisibleConstrainedTokenCount_(fields.healingVisibleConstrainedTokenCount),
      sampledTokenCount_(fields.sampledTokenCount),
      requestedVisibleTokenBudget_(fields.requestedVisibleTokenBudget),
      replayHeadroomTokenLimit_(fields.replayHeadroomTokenLimit),
      nonReplaySampledTokenCount_(fields.nonReplaySampledTokenCount.value_or(
          nonNegativeDifference(fields.generatedTokenCount, fields.healingSkippedTokenCount))),
      returnedVisibleTokenCount_(fields.returnedVisibleTokenCount.value_or(
          distinctSampledTokenIndexCount(fields.visibleTokenFacts))),
      generationTermination_(fields.generationTermination),
      visibleTokenFacts_(std::move(fields.visibleTokenFacts)) {}

// An empty list needs no buffer of its own.
InferenceTokenDistributionFacts::SharedVisibleTokenFacts::SharedVisibleTokenFacts(std::vector<InferenceVisibleTokenFact> facts)
    : facts_(facts.empty() ? nullptr : std::make_shared<const std::vector<InferenceVisibleTokenFact>>(std::move(facts))) {}

const std::vector<InferenceVisibleTokenFact>& InferenceTokenDistributionFacts::SharedVisibleTokenFacts::facts() const {
    static const std::vector<InferenceVisibleTokenFact> none;
    return facts_ ? *facts_ : none;
}

}  // namespace corvaline
