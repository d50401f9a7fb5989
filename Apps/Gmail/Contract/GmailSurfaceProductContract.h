#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SurfaceProductContracts/ContextTextBlock.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

enum class GmailResponseModeProof {
    unknown,
    forward,  // the message forwards the one it answers
};
std::string_view name(GmailResponseModeProof proof);
template <> struct RawValueCases<GmailResponseModeProof> {
    static constexpr std::array all{GmailResponseModeProof::unknown, GmailResponseModeProof::forward};
};

enum class GmailComposerPresentation {
    unknown,
    inlineResponse,  // inside the conversation, under the message it answers
    standalone,      // a composer window of its own
};
std::string_view name(GmailComposerPresentation presentation);
template <> struct RawValueCases<GmailComposerPresentation> {
    static constexpr std::array all{GmailComposerPresentation::unknown, GmailComposerPresentation::inlineResponse,
                                    GmailComposerPresentation::standalone};
};

enum class GmailComposerOwnershipProof {
    unknown,
    standaloneNewMessage,
    response,  // an answer to a message of the conversation
};
std::string_view name(GmailComposerOwnershipProof proof);
template <> struct RawValueCases<GmailComposerOwnershipProof> {
    static constexpr std::array all{GmailComposerOwnershipProof::unknown,
                                    GmailComposerOwnershipProof::standaloneNewMessage,
                                    GmailComposerOwnershipProof::response};
};

struct GmailSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    // Changes when the message being answered changes.
    std::optional<uint64_t> surroundingContextObservationRevision{};
    std::string subject;
    std::string userDraft;
    // The message or messages being answered.
    SurfaceContextEvidence<std::vector<ContextTextBlock>> priorMessageContextEvidence;
    GmailResponseModeProof responseModeProof = GmailResponseModeProof::unknown;
    GmailComposerPresentation composerPresentation = GmailComposerPresentation::unknown;
    GmailComposerOwnershipProof composerOwnershipProof = GmailComposerOwnershipProof::unknown;

    bool operator==(const GmailSurfaceProductContract& other) const;
};

}  // namespace corvaline
