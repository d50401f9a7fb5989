#pragma once

#include <string_view>

#include "Apps/Claude/Contract/ClaudeSurfaceProductContract.h"
#include "ProductAdapters/AgentChatTranscriptProductAdapter.h"

namespace corvaline {

// The context policy of the Claude desktop composer: the last exchange's stable tails.
struct ClaudeChatProduct {
    using Contract = ClaudeSurfaceProductContract;
    static constexpr std::string_view contextPolicy = "claudeStableTailTurnsV5";
    static constexpr std::string_view diagnosticKeyPrefix = "claude";
};

using ClaudeChatProductAdapter = AgentChatTranscriptProductAdapter<ClaudeChatProduct>;

}  // namespace corvaline
