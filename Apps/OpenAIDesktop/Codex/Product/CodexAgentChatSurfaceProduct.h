#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"
#include "ProductAdapters/AgentChatContextPolicy.h"
#include "ProductAdapters/AgentChatProductAdapter.h"

namespace corvaline {

// What a Codex user turn says in a prompt: its text, or for a turn of response annotations
// a sentence giving their number; none for a turn without annotations.
std::optional<std::string> codexPromptContextText(const CodexUserTurn& userTurn);

// The Codex task composer's conversation: the two newest exchanges the agent has replied
// to, with the reply's units.
template <>
struct AgentChatSurfaceProduct<CodexSurfaceProductContract> {
    static std::string agentChatSurfaceID(const CodexSurfaceProductContract& contract) { return contract.surfaceID; }
    static uint64_t agentChatRevisionId(const CodexSurfaceProductContract& contract) { return contract.revisionId; }
    static std::string agentChatDraft(const CodexSurfaceProductContract& contract) { return contract.compose.draft; }
    static AgentChatSurfaceContextObservation agentChatContextObservation(const CodexSurfaceProductContract& contract);
};

}  // namespace corvaline
