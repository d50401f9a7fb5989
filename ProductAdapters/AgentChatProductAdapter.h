#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ProductAdapters/AgentChatContextFrameCache.h"
#include "ProductAdapters/AgentChatContextPolicy.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "Platform/Core/SharedText.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

// How a surface product contract presents itself to the agent-chat machinery. Each agent
// chat's contract specializes it with four static reads:
//   agentChatSurfaceID(contract), agentChatRevisionId(contract), agentChatDraft(contract)
//   and agentChatContextObservation(contract).
template <class Product>
struct AgentChatSurfaceProduct;

// One contract as the generic adapter reads it.
struct AgentChatProductRead {
    std::string surfaceID;
    uint64_t revisionId = 0;
    // Shared with the contract it was read from.
    SharedText draft;
    AgentChatSurfaceContextObservation observation;

    template <class Product>
    static AgentChatProductRead of(const Product& product) {
        using Surface = AgentChatSurfaceProduct<Product>;
        return {Surface::agentChatSurfaceID(product), Surface::agentChatRevisionId(product),
                Surface::agentChatDraft(product), Surface::agentChatContextObservation(product)};
    }

    AgentChatContextFrameInput frameInput() const { return {.surfaceID = surfaceID, .observation = observation}; }
};

// The user context of a draft under a prompt ceiling: with W the maximum prompt words, H the
// head-room, L the words of the ongoing speaker's label and C those of the context, the
// draft's first words are dropped in steps of H + 1 until the rest fits in W − L − C, so
// typing up to H more words leaves the start in place. A draft that fits is returned itself.
SharedText agentChatDraftTailWindow(const SharedText& draft, int64_t maximumPromptWords, int64_t headroomWords,
                                    int64_t boundaryLabelWords, int64_t contextWords);

// The engine behind the agent-chat product adapters, on the product-independent read.
struct AgentChatProductAdapterCore {
    AgentChatContextPolicy policy;
    // Copies of an adapter share one cache.
    std::shared_ptr<AgentChatContextFrameCache> contextFrameCache;

    explicit AgentChatProductAdapterCore(AgentChatContextPolicy policy);

    ChatProductWritingContract chatContract(const AgentChatProductRead& read) const;
    std::map<std::string, std::string> contextRuntimeDiagnosticFields(const AgentChatProductRead& read,
                                                                      std::string_view keyPrefix) const;
    bool contextResolutionAllowsAutocompleteContract(const AgentChatProductRead& read) const;

    ChatContextWindow writingContext(const AgentChatProductRead& read, const AgentChatContextFrame& contextFrame) const;
};

// Turns an agent chat's surface product contract into a chat writing contract whose context
// is the last one or two exchanges, under a frame identifier that holds while the context
// is provably the same. Called on the main thread.
template <class Product>
struct AgentChatProductAdapter {
    AgentChatProductAdapterCore core;

    explicit AgentChatProductAdapter(AgentChatContextPolicy policy) : core(std::move(policy)) {}

    const AgentChatContextPolicy& policy() const { return core.policy; }
    const std::shared_ptr<AgentChatContextFrameCache>& contextFrameCache() const { return core.contextFrameCache; }

    ChatProductWritingContract chatContract(const Product& product) const {
        return core.chatContract(AgentChatProductRead::of(product));
    }
    std::map<std::string, std::string> contextRuntimeDiagnosticFields(const Product& product,
                                                                      std::string_view keyPrefix) const {
        return core.contextRuntimeDiagnosticFields(AgentChatProductRead::of(product), keyPrefix);
    }
    bool contextResolutionAllowsAutocompleteContract(const Product& product) const {
        return core.contextResolutionAllowsAutocompleteContract(AgentChatProductRead::of(product));
    }
};

}  // namespace corvaline
