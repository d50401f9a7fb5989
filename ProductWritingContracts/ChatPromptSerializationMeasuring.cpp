#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"

#include <algorithm>

namespace corvaline {

ChatPromptSerializationMeasurement::ChatPromptSerializationMeasurement(int64_t serializedContextCharacterCount,
                                                                       int64_t serializedContextWordCount,
                                                                       int64_t serializedPromptCharacterCount,
                                                                       int64_t serializedPromptWordCount)
    : serializedContextCharacterCount_(std::max<int64_t>(0, serializedContextCharacterCount)),
      serializedContextWordCount_(std::max<int64_t>(0, serializedContextWordCount)),
      serializedPromptCharacterCount_(std::max<int64_t>(0, serializedPromptCharacterCount)),
      serializedPromptWordCount_(std::max<int64_t>(0, serializedPromptWordCount)) {}

ChatPromptSerializationMeasurement ChatPromptSerializationMeasuring::serializationMeasurementWithOngoingUserSpeakerLabel(
    const std::vector<ChatProductContextTurn>& contextTurns, std::optional<std::string_view> ongoingUserSpeakerLabel,
    std::string_view userContext) const {
    return serializationMeasurement(contextTurns, ChatProductParticipantRole::fromPromptLabel(ongoingUserSpeakerLabel),
                                    userContext);
}

}  // namespace corvaline
