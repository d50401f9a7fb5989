#include "ProductAdapters/AgentChatTranscriptProductAdapter.h"

namespace corvaline {

AgentChatContextPolicy agentChatStableTailContextPolicy(
    std::string contextPolicy, std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer) {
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
    policy.diagnostics = AgentChatContextPolicy::makeDiagnostics(std::move(contextPolicy), policy);
    return policy;
}

}  // namespace corvaline
