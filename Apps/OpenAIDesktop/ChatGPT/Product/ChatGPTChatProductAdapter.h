#pragma once

#include <map>
#include <memory>
#include <string>

#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"
#include "ProductAdapters/AgentChatProductAdapter.h"
#include "ProductAdapters/AgentChatTranscriptSurfaceProduct.h"
#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"

namespace corvaline {

// The context policy of the ChatGPT composer of the desktop app and of the web page in Chrome and Safari: the last exchange's
// stable tails. Made once per app; copies share the frame cache.
struct ChatGPTChatProductAdapter {
    AgentChatProductAdapter<ChatGPTSurfaceProductContract> agentChatAdapter;

    explicit ChatGPTChatProductAdapter(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);

    ChatProductWritingContract chatContract(const ChatGPTSurfaceProductContract& contract) const;
    std::map<std::string, std::string> contextRuntimeDiagnosticFields(const ChatGPTSurfaceProductContract& contract) const;
    const AgentChatContextPolicyDiagnostics& contextDiagnostics() const { return agentChatAdapter.policy().diagnostics; }

    static AgentChatContextPolicy contextPolicy(std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);
};

}  // namespace corvaline
