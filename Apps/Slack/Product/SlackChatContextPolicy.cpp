#include "Apps/Slack/Product/SlackChatContextPolicy.h"

#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

ChatContextConfiguration SlackChatContextPolicy::configuration(SlackComposeProductKind kind) {
    using Rules = MessagingChatContextRules;
    switch (kind) {
        case SlackComposeProductKind::channel: return Rules::withContext(42, 26, 420, 3);
        case SlackComposeProductKind::directMessage: return Rules::withContext(64, 26, 640, 5);
        case SlackComposeProductKind::groupDirectMessage: return Rules::withContext(64, 26, 640, 6);
        case SlackComposeProductKind::threadReply: return Rules::withContext(64, 26, 640, 8);
        case SlackComposeProductKind::messageEdit:
        case SlackComposeProductKind::newMessageModal:
        case SlackComposeProductKind::unknown: return Rules::withoutContext();
    }
    return Rules::withoutContext();
}

bool SlackChatContextPolicy::shouldIncludeContext(SlackComposeProductKind kind, std::string_view userDraft) {
    return MessagingChatContextRules::shouldIncludeContext(configuration(kind), userDraft);
}

std::vector<ChatContextBlock> SlackChatContextPolicy::selectedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                                            SlackComposeProductKind kind,
                                                                            std::string_view userDraft) {
    if (!shouldIncludeContext(kind, userDraft)) return {};
    return ChatContextBlockSelection::nearestNonemptyBlocks(blocks, configuration(kind).maxPromptContextLines);
}

}  // namespace corvaline
