#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

std::string flag(bool value) { return value ? std::string("true") : std::string("false"); }

int64_t length(std::string_view text) { return static_cast<int64_t>(text::graphemeCount(text)); }

}  // namespace

int64_t AgentChatPipelineSupport::assistantMessageLength(const AgentChatSurfaceExchange* exchange) {
    if (!exchange) return 0;
    int64_t total = 0;
    for (const auto& fragment : exchange->assistantMessageFragments) total += length(fragment);
    return total;
}

ProductPipelineFields AgentChatPipelineSupport::productFields(const AgentChatProductRead& read) {
    const auto& exchanges = read.observation.completedExchanges();
    const AgentChatSurfaceExchange* last = exchanges.empty() ? nullptr : &exchanges.back();
    // Only a pair of exchanges has an earlier one.
    const AgentChatSurfaceExchange* earlier = exchanges.size() == 2 ? &exchanges.front() : nullptr;
    return ProductPipelineFields{
        {"product.surfaceID", read.surfaceID},
        {"product.revisionId", std::to_string(read.revisionId)},
        {"product.composeDraftLength", std::to_string(length(read.draft))},
        {"product.hasEarlierUserMessage", flag(earlier != nullptr)},
        {"product.earlierUserMessageLength", std::to_string(earlier ? length(earlier->userMessage) : 0)},
        {"product.hasEarlierAgentMessage", flag(earlier != nullptr)},
        {"product.earlierAgentMessageLength", std::to_string(assistantMessageLength(earlier))},
        {"product.hasLastUserMessage", flag(last != nullptr)},
        {"product.lastUserMessageLength", std::to_string(last ? length(last->userMessage) : 0)},
        {"product.hasLastAgentMessage", flag(last != nullptr)},
        {"product.lastAgentMessageLength", std::to_string(assistantMessageLength(last))},
    };
}

}  // namespace corvaline
