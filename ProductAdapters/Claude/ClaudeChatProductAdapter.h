#pragma once

#include <map>
#include <memory>
#include <string>

#include "ProductAdapters/Common/AgentChatProductAdapter.h"
#include "ProductAdapters/Common/AgentChatTranscriptSurfaceProduct.h"
#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"
#include "SurfaceProductContracts/Claude/ClaudeSurfaceProductContract.h"

namespace corvaline {

// The context policy of the Claude desktop composer: the last exchange's
// stable tails. Made once per product pipeline; copies share the frame cache.
struct ClaudeChatProductAdapter {
    AgentChatProductAdapter<ClaudeSurfaceProductContract> agentChatAdapter;

    explicit ClaudeChatProductAdapter(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);

    ChatProductWritingContract chatContract(const ClaudeSurfaceProductContract& contract) const;
    std::map<std::string, std::string> contextRuntimeDiagnosticFields(const ClaudeSurfaceProductContract& contract) const;
    const AgentChatContextPolicyDiagnostics& contextDiagnostics() const { return agentChatAdapter.policy().diagnostics; }

    static AgentChatContextPolicy contextPolicy(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);
};

}  // namespace corvaline
