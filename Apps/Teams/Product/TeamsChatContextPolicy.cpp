#include "Apps/Teams/Product/TeamsChatContextPolicy.h"

#include "ProductAdapters/ChatContextBlockCleanup.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/MessagingChatContextRules.h"

namespace corvaline {

namespace {

bool isQuotedReplyInChat(const TeamsComposeProductKind& kind) {
    const auto* quoted = kind.as<TeamsComposeProductKind::QuotedReply>();
    return quoted != nullptr && (quoted->base == TeamsQuotedReplyBaseProductKind::directChat ||
                                 quoted->base == TeamsQuotedReplyBaseProductKind::groupChat);
}

}  // namespace

ChatContextConfiguration TeamsChatContextPolicy::configuration(const TeamsComposeProductKind& kind) {
    using Rules = MessagingChatContextRules;
    if (isQuotedReplyInChat(kind)) return Rules::withContext(48, 48, 480, 1);
    if (kind.is<TeamsComposeProductKind::DirectChat>()) return Rules::withContext(64, 26, 640, 5);
    if (kind.is<TeamsComposeProductKind::GroupChat>()) return Rules::withContext(64, 26, 640, 6);
    return Rules::withoutContext();
}

bool TeamsChatContextPolicy::shouldIncludeContext(const TeamsComposeProductKind& kind, std::string_view userDraft) {
    return MessagingChatContextRules::shouldIncludeContext(configuration(kind), userDraft);
}

std::vector<ChatContextBlock> TeamsChatContextPolicy::selectedContextBlocks(
    const std::vector<ChatContextBlock>& blocks, const std::optional<ChatContextBlock>& quotedReplyContext,
    const TeamsComposeProductKind& kind, std::string_view userDraft) {
    if (!shouldIncludeContext(kind, userDraft)) return {};
    if (kind.is<TeamsComposeProductKind::DirectChat>() || kind.is<TeamsComposeProductKind::GroupChat>()) {
        return ChatContextBlockSelection::nearestNonemptyBlocks(blocks, configuration(kind).maxPromptContextLines);
    }
    if (isQuotedReplyInChat(kind) && quotedReplyContext && ChatTextCleanup::wordCount(quotedReplyContext->text) >= 1) {
        return {*quotedReplyContext};
    }
    return {};
}

}  // namespace corvaline
