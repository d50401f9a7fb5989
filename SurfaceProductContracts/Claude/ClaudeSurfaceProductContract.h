#pragma once

#include <string>

#include "SurfaceProductContracts/Common/AgentChatSurfaceProductContract.h"

namespace corvaline {

struct ClaudeComposeSnapshot {
    std::string draft;

    bool operator==(const ClaudeComposeSnapshot& other) const;
};

using ClaudeSurfaceProductContract = AgentChatSurfaceProductContract<ClaudeComposeSnapshot>;

}  // namespace corvaline
