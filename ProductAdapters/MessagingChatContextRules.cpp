#include "ProductAdapters/MessagingChatContextRules.h"

#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

ChatContextConfiguration MessagingChatContextRules::withContext(int64_t maxContextWords, int64_t maxWordsPerBlock,
                                                                int64_t maxPromptContextCharacters,
                                                                int64_t maxPromptContextLines) {
    return ChatContextConfiguration{.promptWordCeiling = promptWordCeiling,
                                    .contextShrinkStepWords = contextShrinkStepWords,
                                    .includesContext = true,
                                    .includeContextWhenDraftEmpty = true,
                                    .maxContextWords = maxContextWords,
                                    .maxWordsPerBlock = maxWordsPerBlock,
                                    .maxPromptContextCharacters = maxPromptContextCharacters,
                                    .maxPromptContextLines = maxPromptContextLines};
}

ChatContextConfiguration MessagingChatContextRules::withoutContext() {
    return ChatContextConfiguration{.promptWordCeiling = promptWordCeiling,
                                    .contextShrinkStepWords = contextShrinkStepWords,
                                    .includesContext = false,
                                    .includeContextWhenDraftEmpty = false,
                                    .maxContextWords = 0,
                                    .maxWordsPerBlock = 0,
                                    .maxPromptContextCharacters = 0,
                                    .maxPromptContextLines = 0};
}

bool MessagingChatContextRules::shouldIncludeContext(const ChatContextConfiguration& configuration,
                                                     std::string_view userDraft) {
    if (!configuration.includesContext) return false;
    return !ChatTextCleanup::trimmed(userDraft).empty() || configuration.includeContextWhenDraftEmpty;
}

ChatProductParticipantRole MessagingChatContextRules::ongoingRoleBoundary() {
    return ChatProductParticipantRole::custom("Me");
}

ChatProductWritingContract MessagingChatContextRules::chatContract(std::string surfaceID, uint64_t revisionId,
                                                                   ChatContextWindow window,
                                                                   ChatProductParticipantRole ongoingRoleBoundary,
                                                                   SharedText userDraft) {
    return ChatProductWritingContract{.surfaceID = std::move(surfaceID),
                                      .revisionId = revisionId,
                                      .surroundingContextObservationRevision = std::nullopt,
                                      .contextTurns = std::move(window.contextTurns),
                                      .contextFrameID = std::move(window.contextFrameID),
                                      .promptTailWindowPolicy = window.promptTailWindowPolicy,
                                      .promptContextCharacterLimit = window.promptContextCharacterLimit,
                                      .promptContextLineLimit = window.promptContextLineLimit,
                                      .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
                                      .ongoingRoleBoundary = std::move(ongoingRoleBoundary),
                                      .userContext = std::move(window.userContext),
                                      .userDraft = std::move(userDraft)};
}

}  // namespace corvaline
