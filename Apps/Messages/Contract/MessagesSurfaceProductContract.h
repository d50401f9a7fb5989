#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

struct MessagesComposeSnapshot {
    std::string draft;
    // The placeholder the field shows, which names the service or that it is a reply.
    std::string placeholder;

    bool operator==(const MessagesComposeSnapshot& other) const;
};

enum class MessagesTranscriptBlockKind {
    messageContainer,
};
std::string_view name(MessagesTranscriptBlockKind kind);

struct MessagesTranscriptBlockEvidence {
    MessagesTranscriptBlockKind kind = MessagesTranscriptBlockKind::messageContainer;
    // The container's accessibility description: sender, text and time as the app words them.
    std::string rawDescription;
    int64_t proximityRank = 0;

    bool operator==(const MessagesTranscriptBlockEvidence& other) const;
};

struct MessagesTranscriptSnapshot {
    // The transcript's own description (for example that it is a reply transcript).
    std::optional<std::string> containerDescription{};
    std::vector<MessagesTranscriptBlockEvidence> blocks;

    bool operator==(const MessagesTranscriptSnapshot& other) const;
};

struct MessagesSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    MessagesComposeSnapshot compose;
    SurfaceContextEvidence<MessagesTranscriptSnapshot> transcriptEvidence;

    bool operator==(const MessagesSurfaceProductContract& other) const;
};

}  // namespace corvaline
