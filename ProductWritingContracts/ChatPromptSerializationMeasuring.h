#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

// How long a chat prompt would be: its serialized context and the whole prompt, in
// characters (user-perceived) and words. Counts are never negative.
class ChatPromptSerializationMeasurement {
public:
    ChatPromptSerializationMeasurement(int64_t serializedContextCharacterCount, int64_t serializedContextWordCount,
                                       int64_t serializedPromptCharacterCount, int64_t serializedPromptWordCount);

    int64_t serializedContextCharacterCount() const { return serializedContextCharacterCount_; }
    int64_t serializedContextWordCount() const { return serializedContextWordCount_; }
    int64_t serializedPromptCharacterCount() const { return serializedPromptCharacterCount_; }
    int64_t serializedPromptWordCount() const { return serializedPromptWordCount_; }

    bool operator==(const ChatPromptSerializationMeasurement&) const = default;

private:
    int64_t serializedContextCharacterCount_;
    int64_t serializedContextWordCount_;
    int64_t serializedPromptCharacterCount_;
    int64_t serializedPromptWordCount_;
};

// Lets a product context adapter measure candidate prompts without knowing the
// prompt layout, so that it can choose how much of a transcript to keep.
class ChatPromptSerializationMeasuring {
public:
    virtual ~ChatPromptSerializationMeasuring() = default;

    virtual ChatPromptSerializationMeasurement serializationMeasurement(
        const std::vector<ChatProductContextTurn>& contextTurns,
        const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary, std::string_view userContext) const = 0;

    // The same, with the ongoing speaker given by its label.
    ChatPromptSerializationMeasurement serializationMeasurementWithOngoingUserSpeakerLabel(
        const std::vector<ChatProductContextTurn>& contextTurns, std::optional<std::string_view> ongoingUserSpeakerLabel,
        std::string_view userContext) const;
};

}  // namespace corvaline
