#include "Apps/Messages/Product/MessagesChatContextPolicy.h"

#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

ChatContextConfiguration MessagesChatContextPolicy::configuration(MessagesComposeProductKind kind) {
    using Rules = MessagingChatContextRules;
    switch (kind) {
        case MessagesComposeProductKind::conversation: return Rules::withContext(64, 26, 640, 5);
        case MessagesComposeProductKind::reply: return Rules::withContext(48, 48, 480, 1);
        case MessagesComposeProductKind::unknown: return Rules::withoutContext();
    }
    return Rules::withoutContext();
}

bool MessagesChatContextPolicy::shouldIncludeContext(MessagesComposeProductKind kind, std::string_view userDraft) {
    return MessagingChatContextRules::shouldIncludeContext(configuration(kind), userDraft);
}

std::vector<ChatContextBlock> MessagesChatContextPolicy::selectedContextBlocks(
    const std::vector<ChatContextBlock>& blocks, MessagesTranscriptProductProvenance transcriptProvenance,
    MessagesComposeProductKind kind, std::string_view userDraft) {
    if (!shouldIncludeContext(kind, userDraft)) return {};
    if (kind == MessagesComposeProductKind::conversation &&
        transcriptProvenance == MessagesTranscriptProductProvenance::conversation) {
        return ChatContextBlockSelection::nearestNonemptyBlocks(blocks, configuration(kind).maxPromptContextLines);
    }
    if (kind == MessagesComposeProductKind::reply && transcriptProvenance == MessagesTranscriptProductProvenance::reply) {
        return ChatContextBlockSelection::nearestNonemptyBlocks(blocks, 1);
    }
    return {};
}

}  // namespace corvaline
