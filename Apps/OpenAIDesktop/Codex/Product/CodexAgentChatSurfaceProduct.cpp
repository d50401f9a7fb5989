#include "Apps/OpenAIDesktop/Codex/Product/CodexAgentChatSurfaceProduct.h"

#include <algorithm>
#include <vector>

namespace corvaline {

namespace {

std::string feedbackSentence(int64_t count) {
    return "Feedback was provided in " + std::to_string(count) + " " +
           (count == 1 ? "response annotation" : "response annotations") + ".";
}

}  // namespace

std::optional<std::string> codexPromptContextText(const CodexUserTurn& userTurn) {
    if (const auto* text = userTurn.as<CodexUserTurn::Text>()) return text->text;
    const int64_t count = userTurn.as<CodexUserTurn::ResponseAnnotations>()->annotations.count;
    if (count < 1) return std::nullopt;
    return feedbackSentence(count);
}

AgentChatSurfaceContextObservation AgentChatSurfaceProduct<CodexSurfaceProductContract>::agentChatContextObservation(
    const CodexSurfaceProductContract& contract) {
    const auto exchanges = contract.transcriptEvidence.provenValue().value_or(std::vector<CodexTranscriptExchange>{});
    std::vector<AgentChatSurfaceExchange> taken;
    // Newest first; an exchange the agent is still answering is passed over.
    for (auto exchange = exchanges.rbegin(); exchange != exchanges.rend() && taken.size() < 2; ++exchange) {
        if (!exchange->agentMessage) continue;
        std::vector<AgentChatSurfaceMessageUnit> units;
        for (const auto& unit : exchange->agentMessageUnits) {
            units.push_back({.text = unit.text,
                             .kind = unit.kind == CodexAgentMessageUnit::Kind::heading
                                         ? AgentChatSurfaceMessageUnit::Kind::heading
                                         : AgentChatSurfaceMessageUnit::Kind::content});
        }
        taken.push_back({.userMessage = codexPromptContextText(exchange->userTurn).value_or(""),
                         .assistantMessageFragments = {*exchange->agentMessage},
                         .assistantMessageUnits = std::move(units)});
    }
    std::reverse(taken.begin(), taken.end());
    return {contract.transcriptEvidence.readState(), std::move(taken)};
}

}  // namespace corvaline
