#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

// The description that identifies the open chat, as read from its message list.
struct WhatsAppTranscriptIdentityEvidence {
    std::string rawDescription;

    bool operator==(const WhatsAppTranscriptIdentityEvidence& other) const;
};

struct WhatsAppComposeSnapshot {
    std::string draft;
    WhatsAppTranscriptIdentityEvidence transcriptIdentityEvidence;

    bool operator==(const WhatsAppComposeSnapshot& other) const;
};

struct WhatsAppBubbleEvidence {
    std::string rawText;
    int64_t proximityRank = 0;

    bool operator==(const WhatsAppBubbleEvidence& other) const;
};

struct WhatsAppTranscriptSnapshot {
    WhatsAppTranscriptIdentityEvidence identityEvidence;
    std::vector<WhatsAppBubbleEvidence> bubbles;

    bool operator==(const WhatsAppTranscriptSnapshot&) const = default;
};

struct WhatsAppSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    WhatsAppComposeSnapshot compose;
    SurfaceContextEvidence<WhatsAppTranscriptSnapshot> contextEvidence;

    bool operator==(const WhatsAppSurfaceProductContract& other) const;
};

}  // namespace corvaline
