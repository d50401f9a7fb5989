#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"

namespace corvaline {

bool AgentTranscriptMessageEvidence::operator==(const AgentTranscriptMessageEvidence& other) const {
    return contract_fields::allEqual(std::tie(speaker, text), std::tie(other.speaker, other.text));
}

std::string_view name(AgentTranscriptMessageEvidence::Speaker speaker) {
    switch (speaker) {
        case AgentTranscriptMessageEvidence::Speaker::user: return "user";
        case AgentTranscriptMessageEvidence::Speaker::agent: return "agent";
    }
    return {};
}

}  // namespace corvaline
