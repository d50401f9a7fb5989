#pragma once

#include <string_view>

#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"
#include "ProductAdapters/AgentChatTranscriptProductAdapter.h"

namespace corvaline {

// The context policy of the ChatGPT composer of the desktop app and of the web page in Chrome and
// Safari: the last exchange's stable tails.
struct ChatGPTChatProduct {
    using Contract = ChatGPTSurfaceProductContract;
    static constexpr std::string_view contextPolicy = "chatGPTStableTailTurnsV5";
    static constexpr std::string_view diagnosticKeyPrefix = "chatgpt";
};

using ChatGPTChatProductAdapter = AgentChatTranscriptProductAdapter<ChatGPTChatProduct>;

}  // namespace corvaline
