#pragma once

#include <string_view>
#include <vector>

#include "ProductAdapters/Common/ChatContextBlock.h"
#include "ProductAdapters/Common/ChatContextConfiguration.h"
#include "ProductAdapters/WhatsApp/WhatsAppChatProductSemantics.h"

namespace corvaline {

// WhatsApp's context budgets per compose kind, and which blocks go into the window.
struct WhatsAppChatContextPolicy {
    static ChatContextConfiguration configuration(WhatsAppComposeProductKind kind);
    static bool shouldIncludeContext(WhatsAppComposeProductKind kind, std::string_view userDraft);
    static std::vector<ChatContextBlock> selectedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                               WhatsAppComposeProductKind kind,
                                                               std::string_view userDraft);
};

}  // namespace corvaline
