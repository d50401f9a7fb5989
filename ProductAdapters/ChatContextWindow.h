#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProductAdapters/ChatContextBlock.h"
#include "ProductAdapters/ChatContextConfiguration.h"
#include "Platform/Core/SharedText.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "ProductWritingContracts/ProductPromptPolicies.h"

namespace corvaline {

// The context part of a chat writing contract: the included messages cut to the word,
// line and character budgets, the tail of the draft that fits under the prompt ceiling,
// and a frame identifier that changes exactly when the included context, its roles or
// the frame scope change. Pure value code: the same inputs always give the same window.
struct ChatContextWindow {
    // Oldest first.
    std::vector<ChatProductContextTurn> contextTurns;
    // Always set by `build`.
    std::optional<std::string> contextFrameID{};
    ProductPromptTailWindowPolicy promptTailWindowPolicy{0, 0};
    // The draft itself when it fits, so the two share one buffer.
    SharedText userContext;
    std::optional<int64_t> promptContextCharacterLimit{};
    std::optional<int64_t> promptContextLineLimit{};

    // A window whose tail-window policy is the bare maximum (head-room 0).
    static ChatContextWindow withMaximumPromptWordCount(std::vector<ChatProductContextTurn> contextTurns,
                                                        std::optional<std::string> contextFrameID,
                                                        int64_t maximumPromptWordCount, SharedText userContext,
                                                        std::optional<int64_t> promptContextCharacterLimit,
                                                        std::optional<int64_t> promptContextLineLimit);

    std::optional<int64_t> maximumPromptWordCount() const { return promptTailWindowPolicy.maximumPromptWordCount(); }
    // The turns' texts, one per line.
    std::string context() const;

    // Blocks run oldest first.
    static ChatContextWindow build(const std::vector<ChatContextBlock>& contextBlocks, const SharedText& userDraft,
                                   const ChatContextConfiguration& configuration,
                                   const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary,
                                   std::string_view frameScopeID);

    // Words of the role labels and the texts; shared with the agent chats.
    static int64_t wordCount(const std::vector<ChatProductContextTurn>& turns);
    // Words of the texts and speaker labels.
    static int64_t wordCount(const std::vector<ChatContextBlock>& blocks);

    static std::vector<ChatContextBlock> windowedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                               const ChatContextConfiguration& configuration);
    static std::vector<ChatContextBlock> dropOldestWords(int64_t count, const std::vector<ChatContextBlock>& blocks);
    static std::vector<ChatContextBlock> promptContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                             const ChatContextConfiguration& configuration);
    // The rendered size in Characters: "label: text" per block, one line break between blocks.
    static int64_t promptCharacterCount(const std::vector<ChatContextBlock>& blocks);
    static std::string stableContextFrameID(std::string_view frameScopeID,
                                            const std::vector<ChatProductContextTurn>& turns,
                                            const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary);

    bool operator==(const ChatContextWindow&) const = default;
};

}  // namespace corvaline
