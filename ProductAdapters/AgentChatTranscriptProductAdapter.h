#pragma once

// The product adapter of an agent chat whose contract is a transcript of user and agent messages
// (ChatGPT, Claude): the last exchange's stable tails, under one policy whose budgets every such
// chat shares. A chat differs only in its values, the policy's name and the key prefix of its
// diagnostic fields:
//
//     struct ClaudeChatProduct {
//         using Contract = ClaudeSurfaceProductContract;
//         static constexpr std::string_view contextPolicy = "claudeStableTailTurnsV5";
//         static constexpr std::string_view diagnosticKeyPrefix = "claude";
//     };
//     using ClaudeChatProductAdapter = AgentChatTranscriptProductAdapter<ClaudeChatProduct>;
//
// Made once per product pipeline; copies share the frame cache. Called on the main thread.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ProductAdapters/AgentChatContextPolicy.h"
#include "ProductAdapters/AgentChatProductAdapter.h"
#include "ProductAdapters/AgentChatTranscriptSurfaceProduct.h"
#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

// The transcript chats' policy, its diagnostics under the name `contextPolicy`.
AgentChatContextPolicy agentChatStableTailContextPolicy(
    std::string contextPolicy, std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer);

template <class Product>
struct AgentChatTranscriptProductAdapter {
    using Contract = typename Product::Contract;

    AgentChatProductAdapter<Contract> agentChatAdapter;

    explicit AgentChatTranscriptProductAdapter(
        std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer)
        : agentChatAdapter(contextPolicy(std::move(promptSerializationMeasurer))) {}

    ChatProductWritingContract chatContract(const Contract& contract) const {
        return agentChatAdapter.chatContract(contract);
    }
    std::map<std::string, std::string> contextRuntimeDiagnosticFields(const Contract& contract) const {
        return agentChatAdapter.contextRuntimeDiagnosticFields(contract, Product::diagnosticKeyPrefix);
    }
    const AgentChatContextPolicyDiagnostics& contextDiagnostics() const { return agentChatAdapter.policy().diagnostics; }

    static AgentChatContextPolicy contextPolicy(
        std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer) {
        return agentChatStableTailContextPolicy(std::string(Product::contextPolicy),
                                                std::move(promptSerializationMeasurer));
    }
};

}  // namespace corvaline
