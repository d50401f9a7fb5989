#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool MessagesComposeSnapshot::operator==(const MessagesComposeSnapshot& other) const {
    return contract_fields::allEqual(std::tie(draft, placeholder), std::tie(other.draft, other.placeholder));
}

std::string_view name(MessagesTranscriptBlockKind kind) {
    switch (kind) {
        case MessagesTranscriptBlockKind::messageContainer: return "messageContainer";
    }
    return {};
}

bool MessagesTranscriptBlockEvidence::operator==(const MessagesTranscriptBlockEvidence& other) const {
    return contract_fields::allEqual(std::tie(kind, rawDescription, proximityRank),
                                     std::tie(other.kind, other.rawDescription, other.proximityRank));
}

bool MessagesTranscriptSnapshot::operator==(const MessagesTranscriptSnapshot& other) const {
    return contract_fields::allEqual(std::tie(containerDescription, blocks),
                                     std::tie(other.containerDescription, other.blocks));
}

bool MessagesSurfaceProductContract::operator==(const MessagesSurfaceProductContract& other) const {
    return contract_fields::allEqual(std::tie(surfaceID, revisionId, compose, transcriptEvidence),
                                     std::tie(other.surfaceID, other.revisionId, other.compose, other.transcriptEvidence));
}

}  // namespace corvaline
