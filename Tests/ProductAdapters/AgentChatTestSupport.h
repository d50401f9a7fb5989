#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ProductAdapters/AgentChatContextPolicy.h"
#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline::test {

inline AgentChatSurfaceExchange exchange(std::string user, std::vector<std::string> fragments) {
    return {.userMessage = std::move(user), .assistantMessageFragments = std::move(fragments)};
}

// Each turn as "Label: text" (the text alone without a role), to compare transcripts at a glance.
inline std::vector<std::string> turnTexts(const std::vector<ChatProductContextTurn>& turns) {
    std::vector<std::string> texts;
    for (const auto& turn : turns) texts.push_back(turn.role ? turn.role->promptLabel() + ": " + turn.text : turn.text);
    return texts;
}

// The real chat writing adapter, counting how often it is asked.
class CountingChatMeasurer final : public ChatPromptSerializationMeasuring {
public:
    ChatPromptSerializationMeasurement serializationMeasurement(
        const std::vector<ChatProductContextTurn>& contextTurns,
        const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary, std::string_view userContext) const override {
        ++calls;
        return adapter.serializationMeasurement(contextTurns, ongoingRoleBoundary, userContext);
    }

    mutable std::atomic<int64_t> calls = 0;

private:
    ChatWritingAdapter adapter;
};

}  // namespace corvaline::test
