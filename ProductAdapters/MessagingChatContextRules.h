#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ProductAdapters/ChatContextConfiguration.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "Platform/Core/SharedText.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"

namespace corvaline {

// What the four messaging chat products share: the budgets' common parts, the rule
// that decides whether context is given, the ongoing role and the contract they make.
struct MessagingChatContextRules {
    static constexpr int64_t promptWordCeiling = 190;
    static constexpr int64_t contextShrinkStepWords = 15;

    // A kind that gets context, with its budgets.
    static ChatContextConfiguration withContext(int64_t maxContextWords, int64_t maxWordsPerBlock,
                                                int64_t maxPromptContextCharacters, int64_t maxPromptContextLines);
    // A kind that gets no context.
    static ChatContextConfiguration withoutContext();

    // Off when the kind gets no context; otherwise on for a draft with text, and for an
    // empty draft as the configuration says.
    static bool shouldIncludeContext(const ChatContextConfiguration& configuration, std::string_view userDraft);

    // The user writes as the custom participant "Me".
    static ChatProductParticipantRole ongoingRoleBoundary();

    static ChatProductWritingContract chatContract(std::string surfaceID, uint64_t revisionId, ChatContextWindow window,
                                                   ChatProductParticipantRole ongoingRoleBoundary,
                                                   SharedText userDraft);
};

}  // namespace corvaline
