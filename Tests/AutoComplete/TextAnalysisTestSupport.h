#pragma once

// Builders shared by the text-analysis tests: token evidence that splits a text into tokens, a
// deterministic text measurer and a caret placement.

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AutoComplete/Policy/AutocompleteScopedTokenEvidence.h"
#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "InferenceContracts/InferenceTokenDistributionFacts.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline::testing {

inline std::string joinedTokens(const std::vector<std::string>& tokens) {
    std::string text;
    for (const std::string& token : tokens) text += token;
    return text;
}

// One visible fact per token, with consecutive byte offsets and one sampled index each.
inline std::vector<InferenceVisibleTokenFact> tokenFacts(const std::vector<std::string>& tokens) {
    std::vector<InferenceVisibleTokenFact> facts;
    int64_t offset = 0;
    for (const std::string& token : tokens) {
        const auto length = static_cast<int64_t>(token.size());
        facts.push_back({.sampledTokenIndex = static_cast<int64_t>(facts.size()),
                         .text = token,
                         .utf8Offset = offset,
                         .utf8Length = length});
        offset += length;
    }
    return facts;
}

// A record around any list of facts, consistent or not.
inline InferenceTokenDistributionFacts distributionFactsOf(std::vector<InferenceVisibleTokenFact> facts,
                                                           std::optional<InferenceGenerationTermination> termination) {
    const auto count = static_cast<int64_t>(facts.size());
    return InferenceTokenDistributionFacts({
        .generatedTokenCount = count,
        .sampledTokenCount = count,
        .generationTermination = termination,
        .visibleTokenFacts = std::move(facts),
    });
}

inline InferenceTokenDistributionFacts distributionFacts(const std::vector<std::string>& tokens,
                                                         std::optional<InferenceGenerationTermination> termination) {
    return distributionFactsOf(tokenFacts(tokens), termination);
}

// Evidence for the joined tokens exactly as the model produced them.
inline AutocompleteScopedTokenEvidence modelEvidence(const std::vector<std::string>& tokens,
                                                     std::optional<InferenceGenerationTermination> termination) {
    return AutocompleteTokenEvidenceProjection::modelContinuation(joinedTokens(tokens),
                                                                  distributionFacts(tokens, termination));
}

// Every character is `characterWidth` wide, unless `answer` forces one width for every text; the
// scripted answers are given first, one per call.
class FakeTextMeasurer final : public AutocompleteTextMeasuring {
public:
    double characterWidth = 10;
    std::optional<double> answer;
    std::deque<double> scriptedAnswers;
    std::vector<std::string> measured;
    std::vector<AutocompleteTextStyle> styles;

    static constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    double width(std::string_view text, const AutocompleteTextStyle& style) override {
        measured.emplace_back(text);
        styles.push_back(style);
        if (!scriptedAnswers.empty()) {
            const double scripted = scriptedAnswers.front();
            scriptedAnswers.pop_front();
            return scripted;
        }
        if (answer) return *answer;
        return characterWidth * static_cast<double>(text::graphemeCount(text));
    }
};

inline SuggestionPlacement placement(double remainingInlineWidth) {
    return SuggestionPlacement{
        .composeFrame = {.x = 100, .y = 200, .width = 600, .height = 40},
        .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
        .remainingInlineWidth = remainingInlineWidth,
        .lineHeight = 16,
        .fontName = "Body",
        .fontSize = 13,
    };
}

}  // namespace corvaline::testing
