#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

// Writes a chat transcript out as the model's prompt: one "Label: text" line per
// turn (a bare line for a turn without a speaker), a blank line, then the ongoing
// speaker's label before the user's text. An empty transcript gives no prefix at all.
class ChatWritingAdapter final : public ChatPromptSerializationMeasuring {
public:
    ChatWritingAdapter() = default;

    WritingAutocompleteContract autocompleteContract(const ChatProductWritingContract& contract) const;

    ChatPromptSerializationMeasurement serializationMeasurement(
        const std::vector<ChatProductContextTurn>& contextTurns,
        const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary,
        std::string_view userContext) const override;
};

}  // namespace corvaline
