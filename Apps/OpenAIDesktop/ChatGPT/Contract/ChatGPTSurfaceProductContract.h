#pragma once

#include <array>
#include <string>
#include <string_view>

#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"
#include "Platform/Core/SharedText.h"

namespace corvaline {

// The browser hosting the ChatGPT web page; stored as its raw value.
enum class ChatGPTBrowserKind { chrome,
                                safari };
std::string_view name(ChatGPTBrowserKind kind);
template <> struct RawValueCases<ChatGPTBrowserKind> {
    static constexpr std::array all{ChatGPTBrowserKind::chrome, ChatGPTBrowserKind::safari};
};

struct ChatGPTComposeSnapshot {
    // Shared with the surface state read beside it.
    SharedText draft;

    bool operator==(const ChatGPTComposeSnapshot& other) const;
};

using ChatGPTSurfaceProductContract = AgentChatSurfaceProductContract<ChatGPTComposeSnapshot>;

}  // namespace corvaline
