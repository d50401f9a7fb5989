#pragma once

#include <string_view>
#include <vector>

#include "Apps/Slack/Product/SlackChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlock.h"
#include "ProductAdapters/ChatContextConfiguration.h"

namespace corvaline {

// Slack's context budgets per compose kind, and which blocks go into the window.
struct SlackChatContextPolicy {
    static ChatContextConfiguration configuration(SlackComposeProductKind kind);
    static bool shouldIncludeContext(SlackComposeProductKind kind, std::string_view userDraft);
    // The nearest blocks, as many as the kind has lines, oldest first.
    static std::vector<ChatContextBlock> selectedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                               SlackComposeProductKind kind, std::string_view userDraft);
};

}  // namespace corvaline
