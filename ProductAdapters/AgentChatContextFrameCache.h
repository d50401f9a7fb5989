#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProductAdapters/AgentChatContextPolicy.h"

namespace corvaline {

// The surface and what it proved about the conversation: what decides whether a cached
// frame still answers a read.
struct AgentChatContextFrameInput {
    std::string surfaceID;
    AgentChatSurfaceContextObservation observation;

    // Byte-identical surface and exchanges, equal read states.
    bool operator==(const AgentChatContextFrameInput& other) const;
};

// What a frame identifier is made of: the surface and the context turns.
struct AgentChatContextFrameSource {
    std::string surfaceID;
    std::vector<ChatProductContextTurn> contextTurns;

    // "agent-chat:" and the hash of the surface, labels and texts.
    std::string stableID() const;
    static std::string stableHash(std::string_view text);

    // Byte-identical surface and texts, equal roles.
    bool operator==(const AgentChatContextFrameSource& other) const;
};

struct AgentChatContextFrame {
    AgentChatContextFrameInput input;
    AgentChatContextFrameSource source;
    std::string id;
    AgentChatContextWindowResult window;
};

// Decides when a read's context is the context of an earlier read, so that the frame
// identifier stays put while the user types and changes when the conversation does.
// Main thread only; no lock.
class AgentChatContextFrameCache final {
public:
    struct Resolution {
        AgentChatContextFrame frame;
        bool reused = false;
    };
    struct DiagnosticResolution {
        AgentChatContextFrame frame;
        bool reused = false;
        SurfaceContextReadState observedReadState;
    };

    AgentChatContextFrameCache();

    Resolution resolveFrame(const AgentChatContextFrameInput& input, const AgentChatContextPolicy& policy);
    AgentChatContextFrame makeFrame(const AgentChatContextFrameInput& input, const AgentChatContextPolicy& policy,
                                    const std::optional<AgentChatContextFrame>& previousFrame, bool cacheResult);
    std::string freshFrameID(const AgentChatContextFrameSource& source);
    // The frame the last contract was built from when it was for the same input (once);
    // otherwise a new resolution.
    DiagnosticResolution diagnosticFrame(const AgentChatContextFrameInput& input, const AgentChatContextPolicy& policy);

    // The hand-over from the contract path to the diagnostics path.
    void storeLastReturned(const Resolution& resolution);

    const std::optional<AgentChatContextFrame>& cachedFrame() const { return cachedFrame_; }
    const std::string& frameIdentityNamespace() const { return frameIdentityNamespace_; }
    uint64_t nextFrameIdentitySequence() const { return nextFrameIdentitySequence_; }
    // For tests of the wrap-around.
    void setNextFrameIdentitySequence(uint64_t sequence) { nextFrameIdentitySequence_ = sequence; }

private:
    std::optional<AgentChatContextFrame> cachedFrame_;
    std::optional<AgentChatContextFrame> lastReturnedFrame_;
    std::optional<bool> lastReturnedFrameReused_;
    std::string frameIdentityNamespace_;
    uint64_t nextFrameIdentitySequence_ = 0;
};

}  // namespace corvaline
