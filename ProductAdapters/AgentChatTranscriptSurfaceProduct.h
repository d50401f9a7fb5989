#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProductAdapters/AgentChatContextPolicy.h"
#include "ProductAdapters/AgentChatProductAdapter.h"
#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"
#include "Platform/Core/SharedText.h"

namespace corvaline {

// The ChatGPT and Claude contracts: a transcript of user and agent messages, of which the
// last two completed exchanges are observed.
template <class ComposeSnapshot>
struct AgentChatSurfaceProduct<AgentChatSurfaceProductContract<ComposeSnapshot>> {
    using Contract = AgentChatSurfaceProductContract<ComposeSnapshot>;

    static std::string agentChatSurfaceID(const Contract& contract) { return contract.surfaceID; }
    static uint64_t agentChatRevisionId(const Contract& contract) { return contract.revisionId; }
    static SharedText agentChatDraft(const Contract& contract) { return contract.compose.draft; }
    static AgentChatSurfaceContextObservation agentChatContextObservation(const Contract& contract) {
        const auto messages = contract.transcriptEvidence.provenValue().value_or(std::vector<AgentTranscriptMessageEvidence>{});
        return {contract.transcriptEvidence.readState(), AgentChatRecentTranscriptPolicy::completedExchanges(messages)};
    }
};

}  // namespace corvaline
