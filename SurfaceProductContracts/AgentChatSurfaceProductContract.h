#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "SurfaceProductContracts/ContractFieldEquality.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

// One message of an agent chat's conversation, as read from its transcript.
struct AgentTranscriptMessageEvidence {
    enum class Speaker { user,
                         agent };

    Speaker speaker = Speaker::user;
    std::string text;

    bool operator==(const AgentTranscriptMessageEvidence& other) const;
};
std::string_view name(AgentTranscriptMessageEvidence::Speaker speaker);

// The shape the chat agents' contracts share: the composer and the conversation above it.
template <class ComposeSnapshot>
struct AgentChatSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    ComposeSnapshot compose;
    SurfaceContextEvidence<std::vector<AgentTranscriptMessageEvidence>> transcriptEvidence;

    bool operator==(const AgentChatSurfaceProductContract& other) const {
        return contract_fields::allEqual(
            std::tie(surfaceID, revisionId, compose, transcriptEvidence),
            std::tie(other.surfaceID, other.revisionId, other.compose, other.transcriptEvidence));
    }
};

}  // namespace corvaline
