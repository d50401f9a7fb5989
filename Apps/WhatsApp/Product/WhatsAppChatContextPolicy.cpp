#include "Apps/WhatsApp/Product/WhatsAppChatContextPolicy.h"

#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

ChatContextConfiguration WhatsAppChatContextPolicy::configuration(WhatsAppComposeProductKind kind) {
    using Rules = MessagingChatContextRules;
    switch (kind) {
        case WhatsAppComposeProductKind::directChat:
        case WhatsAppComposeProductKind::groupChat: return Rules::withContext(64, 26, 640, 5);
        case WhatsAppComposeProductKind::unknown: return Rules::withoutContext();
    }
    return Rules::withoutContext();
}

bool WhatsAppChatContextPolicy::shouldIncludeContext(WhatsAppComposeProductKind kind, std::string_view userDraft) {
    return MessagingChatContextRules::shouldIncludeContext(configuration(kind), userDraft);
}

std::vector<ChatContextBlock> WhatsAppChatContextPolicy::selectedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                                               WhatsAppComposeProductKind kind,
                                                                               std::string_view userDraft) {
    if (!shouldIncludeContext(kind, userDraft)) return {};
    return ChatContextBlockSelection::nearestNonemptyBlocks(blocks, configuration(kind).maxPromptContextLines);
}

}  // namespace corvaline
