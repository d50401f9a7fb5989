#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SurfaceProductContracts/ContextTextBlock.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

// The subject field as read.
struct OutlookSubjectFieldEvidence {
    std::string text;

    bool operator==(const OutlookSubjectFieldEvidence& other) const;
};

// Outlook always tells a new message from an answer: there is no unknown case.
enum class OutlookComposerOwnershipProof {
    standaloneNewMessage,
    response,
};
std::string_view name(OutlookComposerOwnershipProof proof);
template <> struct RawValueCases<OutlookComposerOwnershipProof> {
    static constexpr std::array all{OutlookComposerOwnershipProof::standaloneNewMessage,
                                    OutlookComposerOwnershipProof::response};
};

struct OutlookSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    OutlookSubjectFieldEvidence subjectFieldEvidence;
    OutlookComposerOwnershipProof composerOwnershipProof = OutlookComposerOwnershipProof::standaloneNewMessage;
    std::string userDraft;
    // The message or messages being answered.
    SurfaceContextEvidence<std::vector<ContextTextBlock>> priorMessageContextEvidence;

    bool operator==(const OutlookSurfaceProductContract& other) const;
};

}  // namespace corvaline
