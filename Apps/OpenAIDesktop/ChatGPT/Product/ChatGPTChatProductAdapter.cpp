#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"

#include <utility>

namespace corvaline {

AgentChatContextPolicy ChatGPTChatProductAdapter::contextPolicy(
    std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer) {
    AgentChatContextPolicy policy{
        .promptWordCeiling = 190,
        .promptTailWindowHeadroomWordCount = 0,
        .maxEarlierUserWords = 20,
        .maxEarlierAgentWords = 30,
        .maxLastUserWords = 60,
        .maxLastAgentWords = 32,
        .contextWordBudget = 36,
        .maxPromptContextCharacters = 180,
        .maxPromptContextLines = 2,
        .ongoingRoleBoundary = ChatProductParticipantRole::user(),
        .projectionStrategy = AgentChatContextProjectionStrategy::stableTail,
        .promptSerializationMeasurer = std::move(promptSerializationMeasurer),
        .diagnostics = {},
    };
    policy.diagnostics = AgentChatContextPolicy::makeDiagnostics("chatGPTStableTailTurnsV5", policy);
    return policy;
}

ChatGPTChatProductAdapter::ChatGPTChatProductAdapter(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer)
    : agentChatAdapter(contextPolicy(std::move(promptSerializationMeasurer))) {}

ChatProductWritingContract ChatGPTChatProductAdapter::chatContract(const ChatGPTSurfaceProductContract& contract) const {
    return agentChatAdapter.chatContract(contract);
}

std::map<std::string, std::string> ChatGPTChatProductAdapter::contextRuntimeDiagnosticFields(
    const ChatGPTSurfaceProductContract& contract) const {
    return agentChatAdapter.contextRuntimeDiagnosticFields(contract, "chatgpt");
}

}  // namespace corvaline
