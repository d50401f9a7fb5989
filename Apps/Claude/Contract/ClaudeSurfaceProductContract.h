#pragma once

#include <string>

#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"

namespace corvaline {

struct ClaudeComposeSnapshot {
    std::string draft;

    bool operator==(const ClaudeComposeSnapshot& other) const;
};

using ClaudeSurfaceProductContract = AgentChatSurfaceProductContract<ClaudeComposeSnapshot>;

}  // namespace corvaline
