#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

// One visible generated token and the model's distribution statistics at the moment it was chosen.
// The byte range comes from the model framework and is untrusted: readers check it against the text.
struct InferenceVisibleTokenFact {
    int64_t sampledTokenIndex = 0;
    std::optional<int64_t> selectedTokenId{};
    std::string text{};
    int64_t utf8Offset = 0;
    int64_t utf8Length = 0;
    std::optional<float> rawValidVocabularyTokenProbability{};
    std::optional<float> rawValidVocabularyTokenLogProbability{};
    std::optional<float> rawValidVocabularyEntropyNats{};
    std::optional<int64_t> rawValidVocabularySelectedTokenRank{};
    std::optional<float> rawValidVocabularySelectedToTopLogitDelta{};
    std::optional<float> rawValidVocabularyTop1ToTop2LogitMargin{};
    std::optional<float> healingCompatibleRawProbabilityMass{};
    std::optional<float> selectionDomainTokenProbability{};
    std::optional<float> selectionDomainTokenLogProbability{};
    std::optional<float> selectionDomainEntropyNats{};
    bool selectionWasConstrainedByTokenHealing = false;
    std::optional<float> rawModelValidGenerationVocabularyProbabilityMass{};
    std::optional<float> rawModelNonTokenOutputProbabilityMass{};
    std::optional<float> rawModelPadTokenProbability{};
    std::optional<int64_t> modelOutputVocabularySize{};
    std::optional<int64_t> validGenerationVocabularySize{};
    std::optional<int64_t> excludedPadTokenId{};
    bool generationVocabularyMaskWasApplied = false;

    // Floating-point fields compare numerically, so a NaN statistic never equals itself.
    bool operator==(const InferenceVisibleTokenFact&) const = default;
};

}  // namespace corvaline
