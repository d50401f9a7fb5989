#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "InferenceContracts/InferenceGenerationTermination.h"
#include "InferenceContracts/InferenceTokenSelectionMethod.h"
#include "InferenceContracts/InferenceVisibleTokenFact.h"

namespace corvaline {

// Statistics of one generation's token distributions, with one fact per visible token.
class InferenceTokenDistributionFacts {
public:
    // The constructor's arguments, in field order. Two counts may be left out and are then derived.
    struct Fields {
        InferenceTokenSelectionMethod selectionMethod = InferenceTokenSelectionMethod::deterministicArgmax;
        std::optional<float> rawValidVocabularyMeanTokenProbability{};
        std::optional<float> rawValidVocabularyMeanTokenLogProbability{};
        std::optional<float> rawValidVocabularyPivotTokenProbability{};
        std::optional<float> rawValidVocabularyMinimumTokenProbability{};
        std::optional<float> rawValidVocabularyMeanEntropyNats{};
        std::optional<float> rawValidVocabularyPivotEntropyNats{};
        std::optional<float> rawValidVocabularyMaximumEntropyNats{};
        std::optional<int64_t> rawValidVocabularyMaximumSelectedTokenRank{};
        std::optional<float> rawValidVocabularyMeanTop1ToTop2LogitMargin{};
        std::optional<float> rawValidVocabularyPivotTop1ToTop2LogitMargin{};
        std::optional<float> healingCompatibleMeanRawProbabilityMass{};
        std::optional<float> healingCompatiblePivotRawProbabilityMass{};
        std::optional<float> selectionDomainMeanTokenProbability{};
        std::optional<float> rawModelMeanNonTokenOutputProbabilityMass{};
        std::optional<float> rawModelMeanPadTokenProbability{};
        bool generationVocabularyMaskWasAppliedToAllSamples = false;
        int64_t generationVocabularyFailureCount = 0;
        std::optional<int64_t> modelOutputVocabularySize{};
        std::optional<int64_t> validGenerationVocabularySize{};
        std::optional<int64_t> excludedPadTokenId{};
        int64_t generatedTokenCount = 0;
        int64_t healingSkippedTokenCount = 0;
        int64_t healingVisibleConstrainedTokenCount = 0;
        int64_t sampledTokenCount = 0;
        std::optional<int64_t> requestedVisibleTokenBudget{};
        int64_t replayHeadroomTokenLimit = 0;
        // Absent: generated tokens less healing-skipped ones, never below 0.
        std::optional<int64_t> nonReplaySampledTokenCount{};
        // Absent: the number of distinct sampled token indexes among the visible facts.
        std::optional<int64_t> returnedVisibleTokenCount{};
        std::optional<InferenceGenerationTermination> generationTermination{};
        std::vector<InferenceVisibleTokenFact> visibleTokenFacts{};
    };

    explicit InferenceTokenDistributionFacts(Fields fields);

    InferenceTokenSelectionMethod selectionMethod() const { return selectionMethod_; }
    std::optional<float> rawValidVocabularyMeanTokenProbability() const { return rawValidVocabularyMeanTokenProbability_; }
    std::optional<float> rawValidVocabularyMeanTokenLogProbability() const { return rawValidVocabularyMeanTokenLogProbability_; }
    std::optional<float> rawValidVocabularyPivotTokenProbability() const { return rawValidVocabularyPivotTokenProbability_; }
    std::optional<float> rawValidVocabularyMinimumTokenProbability() const { return rawValidVocabularyMinimumTokenProbability_; }
    std::optional<float> rawValidVocabularyMeanEntropyNats() const { return rawValidVocabularyMeanEntropyNats_; }
    std::optional<float> rawValidVocabularyPivotEntropyNats() const { return rawValidVocabularyPivotEntropyNats_; }
    std::optional<float> rawValidVocabularyMaximumEntropyNats() const { return rawValidVocabularyMaximumEntropyNats_; }
    std::optional<int64_t> rawValidVocabularyMaximumSelectedTokenRank() const { return rawValidVocabularyMaximumSelectedTokenRank_; }
    std::optional<float> rawValidVocabularyMeanTop1ToTop2LogitMargin() const { return rawValidVocabularyMeanTop1ToTop2LogitMargin_; }
    std::optional<float> rawValidVocabularyPivotTop1ToTop2LogitMargin() const { return rawValidVocabularyPivotTop1ToTop2LogitMargin_; }
    std::optional<float> healingCompatibleMeanRawProbabilityMass() const { return healingCompatibleMeanRawProbabilityMass_; }
    std::optional<float> healingCompatiblePivotRawProbabilityMass() const { return healingCompatiblePivotRawProbabilityMass_; }
    std::optional<float> selectionDomainMeanTokenProbability() const { return selectionDomainMeanTokenProbability_; }
    std::optional<float> rawModelMeanNonTokenOutputProbabilityMass() const { return rawModelMeanNonTokenOutputProbabilityMass_; }
    std::optional<float> rawModelMeanPadTokenProbability() const { return rawModelMeanPadTokenProbability_; }
    bool generationVocabularyMaskWasAppliedToAllSamples() const { return generationVocabularyMaskWasAppliedToAllSamples_; }
    int64_t generationVocabularyFailureCount() const { return generationVocabularyFailureCount_; }
    std::optional<int64_t> modelOutputVocabularySize() const { return modelOutputVocabularySize_; }
    std::optional<int64_t> validGenerationVocabularySize() const { return validGenerationVocabularySize_; }
    std::optional<int64_t> excludedPadTokenId() const { return excludedPadTokenId_; }
    int64_t generatedTokenCount() const { return generatedTokenCount_; }
    int64_t healingSkippedTokenCount() const { return healingSkippedTokenCount_; }
    int64_t healingVisibleConstrainedTokenCount() const { return healingVisibleConstrainedTokenCount_; }
    int64_t sampledTokenCount() const { return sampledTokenCount_; }
    std::optional<int64_t> requestedVisibleTokenBudget() const { return requestedVisibleTokenBudget_; }
    int64_t replayHeadroomTokenLimit() const { return replayHeadroomTokenLimit_; }
    int64_t nonReplaySampledTokenCount() const { return nonReplaySampledTokenCount_; }
    int64_t returnedVisibleTokenCount() const { return returnedVisibleTokenCount_; }
    std::optional<InferenceGenerationTermination> generationTermination() const { return generationTermination_; }
    const std::vector<InferenceVisibleTokenFact>& visibleTokenFacts() const { return visibleTokenFacts_.facts(); }

    bool operator==(const InferenceTokenDistributionFacts&) const = default;

private:
    InferenceTokenSelectionMethod selectionMethod_;
    std::optional<float> rawValidVocabularyMeanTokenProbability_;
    std::optional<float> rawValidVocabularyMeanTokenLogProbability_;
    std::optional<float> rawValidVocabularyPivotTokenProbability_;
    std::optional<float> rawValidVocabularyMinimumTokenProbability_;
    std::optional<float> rawValidVocabularyMeanEntropyNats_;
    std::optional<float> rawValidVocabularyPivotEntropyNats_;
    std::optional<float> rawValidVocabularyMaximumEntropyNats_;
    std::optional<int64_t> rawValidVocabularyMaximumSelectedTokenRank_;
    std::optional<float> rawValidVocabularyMeanTop1ToTop2LogitMargin_;
    std::optional<float> rawValidVocabularyPivotTop1ToTop2LogitMargin_;
    std::optional<float> healingCompatibleMeanRawProbabilityMass_;
    std::optional<float> healingCompatiblePivotRawProbabilityMass_;
    std::optional<float> selectionDomainMeanTokenProbability_;
    std::optional<float> rawModelMeanNonTokenOutputProbabilityMass_;
    std::optional<float> rawModelMeanPadTokenProbability_;
    bool generationVocabularyMaskWasAppliedToAllSamples_;
    int64_t generationVocabularyFailureCount_;
    std::optional<int64_t> modelOutputVocabularySize_;
    std::optional<int64_t> validGenerationVocabularySize_;
    std::optional<int64_t> excludedPadTokenId_;
    int64_t generatedTokenCount_;
    int64_t healingSkippedTokenCount_;
    int64_t healingVisibleConstrainedTokenCount_;
    int64_t sampledTokenCount_;
    std::optional<int64_t> requestedVisibleTokenBudget_;
    int64_t replayHeadroomTokenLimit_;
    int64_t nonReplaySampledTokenCount_;
    int64_t returnedVisibleTokenCount_;
    std::optional<InferenceGenerationTermination> generationTermination_;
    // The per-token facts never change after construction, so every copy of the record (and
    // evidence copies it often) shares one list; equality compares their contents.
    class SharedVisibleTokenFacts {
    public:
        explicit SharedVisibleTokenFacts(std::vector<InferenceVisibleTokenFact> facts);
        const std::vector<InferenceVisibleTokenFact>& facts() const;
        bool operator==(const SharedVisibleTokenFacts& other) const {
            return facts_ == other.facts_ || facts() == other.facts();
        }

    private:
        std::shared_ptr<const std::vector<InferenceVisibleTokenFact>> facts_;
    };
    SharedVisibleTokenFacts visibleTokenFacts_;
};

}  // namespace corvaline
