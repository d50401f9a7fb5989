#include "Apps/Claude/Product/ClaudeChatProductAdapter.h"

#include <utility>

namespace corvaline {

AgentChatContextPolicy ClaudeChatProductAdapter::contextPolicy(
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
    policy.diagnostics = AgentChatContextPolicy::makeDiagnostics("claudeStableTailTurnsV5", policy);
    return policy;
}

ClaudeChatProductAdapter::ClaudeChatProductAdapter(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer)
    : agentChatAdapter(contextPolicy(std::move(promptSerializationMeasurer))) {}

ChatProductWritingContract ClaudeChatProductAdapter::chatContract(const ClaudeSurfaceProductContract& contract) const {
    return agentChatAdapter.chatContract(contract);
}

std::map<std::string, std::string> ClaudeChatProductAdapter::contextRuntimeDiagnosticFields(
    const ClaudeSurfaceProductContract& contract) const {
    return agentChatAdapter.contextRuntimeDiagnosticFields(contract, "claude");
}

}  // namespace corvaline
