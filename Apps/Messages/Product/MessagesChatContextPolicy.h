#pragma once

#include <string_view>
#include <vector>

#include "Apps/Messages/Product/MessagesChatProductSemantics.h"
#include "ProductAdapters/ChatContextBlock.h"
#include "ProductAdapters/ChatContextConfiguration.h"

namespace corvaline {

// Messages' context budgets. Context is given only when the field and the transcript
// agree: the conversation's field with the conversation, a reply field with its reply
// transcript (and then only the message answered).
struct MessagesChatContextPolicy {
    static ChatContextConfiguration configuration(MessagesComposeProductKind kind);
    static bool shouldIncludeContext(MessagesComposeProductKind kind, std::string_view userDraft);
    static std::vector<ChatContextBlock> selectedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                               MessagesTranscriptProductProvenance transcriptProvenance,
                                                               MessagesComposeProductKind kind,
                                                               std::string_view userDraft);
};

}  // namespace corvaline
