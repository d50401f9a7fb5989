#pragma once

#include <string_view>
#include <vector>

#include "Apps/WhatsApp/Product/WhatsAppChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlock.h"
#include "ProductAdapters/ChatContextConfiguration.h"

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
