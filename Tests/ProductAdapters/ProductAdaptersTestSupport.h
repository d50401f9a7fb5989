#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvaline::test {

// "prefix1 prefix2 ... prefixN": `count` distinct words joined with single spaces.
inline std::string numberedWords(int64_t count, std::string_view prefix = "w", int64_t first = 1) {
    std::string text;
    for (int64_t index = 0; index < count; ++index) {
        if (index > 0) text += ' ';
        text.append(prefix);
        text += std::to_string(first + index);
    }
    return text;
}

}  // namespace corvaline::test

#include <optional>
#include <utility>
#include <vector>

#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline::test {

// A turn as (speaker label or none, text), to write expected transcripts compactly.
using LabelledTurn = std::pair<std::optional<std::string>, std::string>;

inline std::vector<LabelledTurn> labelledTurns(const std::vector<ChatProductContextTurn>& turns) {
    std::vector<LabelledTurn> labelled;
    for (const auto& turn : turns) labelled.emplace_back(turn.speakerLabel(), turn.text);
    return labelled;
}

// What every messaging chat contract carries, whatever the context.
inline void expectMessagingContractShape(const ChatProductWritingContract& contract, std::string_view draft,
                                         int64_t characterLimit, int64_t lineLimit) {
    EXPECT_EQ(contract.surroundingContextObservationRevision, std::nullopt);
    EXPECT_EQ(contract.ongoingRoleBoundary, ChatProductParticipantRole::custom("Me"));
    EXPECT_EQ(contract.promptTailWindowPolicy, ProductPromptTailWindowPolicy(190, 0));
    EXPECT_EQ(contract.promptContextCharacterLimit, characterLimit);
    EXPECT_EQ(contract.promptContextLineLimit, lineLimit);
    EXPECT_EQ(contract.capacityFallbackPolicy, ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly);
    EXPECT_EQ(contract.userDraft, draft);
    ASSERT_TRUE(contract.contextFrameID);
    EXPECT_TRUE(contract.contextFrameID->starts_with("chat:"));
    // The prompt the pipeline's writing adapter makes from it stays under the ceiling.
    const auto measurement =
        ChatWritingAdapter().serializationMeasurement(contract.contextTurns, contract.ongoingRoleBoundary, contract.userContext);
    if (!contract.contextTurns.empty()) {
        EXPECT_LE(measurement.serializedContextCharacterCount(), characterLimit);
    }
}

}  // namespace corvaline::test
