#pragma once

#include <map>
#include <memory>
#include <string>

#include "Apps/Claude/Contract/ClaudeSurfaceProductContract.h"
#include "ProductAdapters/AgentChatProductAdapter.h"
#include "ProductAdapters/AgentChatTranscriptSurfaceProduct.h"
#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"

namespace corvaline {

// The context policy of the Claude desktop composer: the last exchange's
// stable tails. Made once per app; copies share the frame cache.
struct ClaudeChatProductAdapter {
    AgentChatProductAdapter<ClaudeSurfaceProductContract> agentChatAdapter;

    explicit ClaudeChatProductAdapter(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);

    ChatProductWritingContract chatContract(const ClaudeSurfaceProductContract& contract) const;
    std::map<std::string, std::string> contextRuntimeDiagnosticFields(const ClaudeSurfaceProductContract& contract) const;
    const AgentChatContextPolicyDiagnostics& contextDiagnostics() const { return agentChatAdapter.policy().diagnostics; }

    static AgentChatContextPolicy contextPolicy(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);
};

}  // namespace corvaline
