#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Apps/Teams/Product/TeamsChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlock.h"
#include "ProductAdapters/ChatContextConfiguration.h"

namespace corvaline {

// Teams' context budgets per compose kind. A quoted reply in a direct or group chat
// gets only the quoted message, never the transcript.
struct TeamsChatContextPolicy {
    static ChatContextConfiguration configuration(const TeamsComposeProductKind& kind);
    static bool shouldIncludeContext(const TeamsComposeProductKind& kind, std::string_view userDraft);
    static std::vector<ChatContextBlock> selectedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                               const std::optional<ChatContextBlock>& quotedReplyContext,
                                                               const TeamsComposeProductKind& kind,
                                                               std::string_view userDraft);
};

}  // namespace corvaline
