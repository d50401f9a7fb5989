#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

// A quoted message at the start of the compose field, which the user is replying to.
struct TeamsQuotedPrefixEvidence {
    std::string rawText;

    bool operator==(const TeamsQuotedPrefixEvidence& other) const;
};

struct TeamsComposeSnapshot {
    std::string draft;
    // The window title, which names the chat.
    std::string windowTitle;
    // Absent when the field does not start with a quote (never an empty quote).
    std::optional<TeamsQuotedPrefixEvidence> quotedPrefixEvidence{};

    bool operator==(const TeamsComposeSnapshot& other) const;
};

enum class TeamsTranscriptMessageKind {
    authored,     // a message someone wrote
    hostControl,  // an item the app itself places in the conversation
};
std::string_view name(TeamsTranscriptMessageKind kind);

struct TeamsTranscriptMessageEvidence {
    TeamsTranscriptMessageKind kind = TeamsTranscriptMessageKind::authored;
    std::vector<std::string> rawAuthorFragments;
    std::vector<std::string> rawContentFragments;
    int64_t proximityRank = 0;

    bool operator==(const TeamsTranscriptMessageEvidence& other) const;
};

struct TeamsSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    TeamsComposeSnapshot compose;
    SurfaceContextEvidence<std::vector<TeamsTranscriptMessageEvidence>> contextEvidence;

    bool operator==(const TeamsSurfaceProductContract& other) const;
};

}  // namespace corvaline
