#include "ProductAdapters/Common/ChatContextWindow.h"

#include <algorithm>

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/Common/ChatTextCleanup.h"
#include "ProductAdapters/Common/ContextFrameHash.h"

namespace corvaline {

namespace {

int64_t labelWordCount(const std::optional<std::string>& label) {
    return label ? ChatTextCleanup::wordCount(*label) : 0;
}

int64_t blockWordCount(const ChatContextBlock& block) {
    return ChatTextCleanup::wordCount(block.text) + labelWordCount(block.speakerLabel);
}

std::string roleLabel(const std::optional<ChatProductParticipantRole>& role) {
    return role ? role->promptLabel() : std::string();
}

}  // namespace

ChatContextWindow ChatContextWindow::withMaximumPromptWordCount(std::vector<ChatProductContextTurn> contextTurns,
                                                                std::optional<std::string> contextFrameID,
                                                                int64_t maximumPromptWordCount, std::string userContext,
                                                                std::optional<int64_t> promptContextCharacterLimit,
                                                                std::optional<int64_t> promptContextLineLimit) {
    return ChatContextWindow{.contextTurns = std::move(contextTurns),
                             .contextFrameID = std::move(contextFrameID),
                             .promptTailWindowPolicy = ProductPromptTailWindowPolicy(std::max<int64_t>(0, maximumPromptWordCount), 0),
                             .userContext = std::move(userContext),
                             .promptContextCharacterLimit = promptContextCharacterLimit,
                             .promptContextLineLimit = promptContextLineLimit};
}

std::string ChatContextWindow::context() const {
    std::vector<std::string> texts;
    texts.reserve(contextTurns.size());
    for (const auto& turn : contextTurns) texts.push_back(turn.text);
    return ChatTextCleanup::joinedContext(texts);
}

ChatContextWindow ChatContextWindow::build(const std::vector<ChatContextBlock>& contextBlocks, std::string_view userDraft,
                                           const ChatContextConfiguration& configuration,
                                           const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary,
                                           std::string_view frameScopeID) {
    const int64_t draftWords = ChatTextCleanup::wordCount(userDraft);
    std::vector<ChatContextBlock> blocks;
    if (configuration.includesContext && (draftWords >= 1 || configuration.includeContextWhenDraftEmpty) &&
        configuration.maxContextWords >= 1 && configuration.maxWordsPerBlock >= 1) {
        blocks = windowedContextBlocks(contextBlocks, configuration);
    }
    blocks = promptContextBlocks(blocks, configuration);

    std::vector<ChatProductContextTurn> turns;
    turns.reserve(blocks.size());
    for (auto& block : blocks) {
        turns.push_back(ChatProductContextTurn::fromSpeakerLabel(block.speakerLabel, std::move(block.text)));
    }
    const std::optional<ChatProductParticipantRole> ongoingRole =
        turns.empty() ? std::nullopt : ongoingRoleBoundary;
    std::string frameID = stableContextFrameID(frameScopeID, turns, ongoingRole);

    const int64_t ceiling = std::max<int64_t>(0, configuration.promptWordCeiling);
    const int64_t roleWords = ongoingRole ? ChatTextCleanup::wordCount(ongoingRole->promptLabel()) : 0;
    const int64_t remaining = ceiling - roleWords - wordCount(turns);
    // Context that alone reaches the ceiling leaves the draft whole: the writing
    // adapter's tail window decides then.
    std::string userContext = remaining >= 1 && remaining < draftWords
                                  ? ChatTextCleanup::text(draftWords - remaining, userDraft)
                                  : std::string(userDraft);

    return ChatContextWindow{.contextTurns = std::move(turns),
                             .contextFrameID = std::move(frameID),
                             .promptTailWindowPolicy = ProductPromptTailWindowPolicy(ceiling, 0),
                             .userContext = std::move(userContext),
                             .promptContextCharacterLimit = configuration.maxPromptContextCharacters,
                             .promptContextLineLimit = configuration.maxPromptContextLines};
}

int64_t ChatContextWindow::wordCount(const std::vector<ChatProductContextTurn>& turns) {
    int64_t count = 0;
    for (const auto& turn : turns) {
        if (turn.role) count += ChatTextCleanup::wordCount(turn.role->promptLabel());
        count += ChatTextCleanup::wordCount(turn.text);
    }
    return count;
}

int64_t ChatContextWindow::wordCount(const std::vector<ChatContextBlock>& blocks) {
    int64_t count = 0;
    for (const auto& block : blocks) count += blockWordCount(block);
    return count;
}

std::vector<ChatContextBlock> ChatContextWindow::windowedContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                                       const ChatContextConfiguration& configuration) {
    if (configuration.promptWordCeiling < 1) return {};
    std::vector<ChatContextBlock> windowed;
    for (const auto& block : blocks) {
        const int64_t allowance = configuration.maxWordsPerBlock - labelWordCount(block.speakerLabel);
        if (allowance < 1) continue;
        const auto words = ChatTextCleanup::suffixWords(block.text, allowance);
        if (words.empty()) continue;
        if (auto replaced = block.replacingText(ChatTextCleanup::text(words))) windowed.push_back(std::move(*replaced));
    }
    if (configuration.maxContextWords < 1) return {};

    while (wordCount(windowed) > configuration.maxContextWords) {
        auto next = dropOldestWords(configuration.contextShrinkStepWords, windowed);
        // A step that removes nothing (a step of 0) leaves the blocks over budget.
        if (next == windowed) break;
        windowed = std::move(next);
    }
    return windowed;
}

std::vector<ChatContextBlock> ChatContextWindow::dropOldestWords(int64_t count,
                                                                 const std::vector<ChatContextBlock>& blocks) {
    if (count < 1) return blocks;
    std::vector<ChatContextBlock> result;
    int64_t remaining = count;
    std::size_t index = 0;
    for (; index < blocks.size() && remaining >= 1; ++index) {
        const auto& block = blocks[index];
        const int64_t words = blockWordCount(block);
        if (words <= remaining) {
            remaining -= words;
            continue;
        }
        if (remaining < ChatTextCleanup::wordCount(block.text)) {
            ChatContextBlock shortened = block;
            shortened.text = ChatTextCleanup::text(ChatTextCleanup::suffixWords(
                block.text, ChatTextCleanup::wordCount(block.text) - remaining));
            result.push_back(std::move(shortened));
        }
        remaining = 0;
    }
    result.insert(result.end(), blocks.begin() + static_cast<std::ptrdiff_t>(index), blocks.end());
    std::erase_if(result, [](const ChatContextBlock& block) { return block.text.empty(); });
    return result;
}

std::vector<ChatContextBlock> ChatContextWindow::promptContextBlocks(const std::vector<ChatContextBlock>& blocks,
                                                                     const ChatContextConfiguration& configuration) {
    if (configuration.maxPromptContextCharacters < 1 || configuration.maxPromptContextLines < 1) return {};
    std::vector<ChatContextBlock> kept = blocks;
    if (kept.size() > static_cast<uint64_t>(configuration.maxPromptContextLines)) {
        kept.erase(kept.begin(), kept.end() - configuration.maxPromptContextLines);
    }
    while (kept.size() > 1 && promptCharacterCount(kept) > configuration.maxPromptContextCharacters) {
        kept.erase(kept.begin());
    }
    if (!kept.empty() && promptCharacterCount(kept) > configuration.maxPromptContextCharacters) {
        auto capped = kept.front().cappedPromptCharacters(configuration.maxPromptContextCharacters);
        if (!capped) return {};
        return {std::move(*capped)};
    }
    return kept;
}

int64_t ChatContextWindow::promptCharacterCount(const std::vector<ChatContextBlock>& blocks) {
    if (blocks.empty()) return 0;
    int64_t count = static_cast<int64_t>(blocks.size()) - 1;
    for (const auto& block : blocks) {
        count += static_cast<int64_t>(text::graphemeCount(block.text));
        if (block.speakerLabel) count += static_cast<int64_t>(text::graphemeCount(*block.speakerLabel)) + 2;
    }
    return count;
}

std::string ChatContextWindow::stableContextFrameID(std::string_view frameScopeID,
                                                    const std::vector<ChatProductContextTurn>& turns,
                                                    const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary) {
    std::string bytes = "chat-context-v2";
    bytes += '\x1F';
    bytes.append(frameScopeID);
    bytes += '\x1D';
    bytes += roleLabel(ongoingRoleBoundary);
    for (const auto& turn : turns) {
        bytes += '\x1E';
        bytes += roleLabel(turn.role);
        bytes += '\x1F';
        bytes += turn.text;
    }
    return ContextFrameHash::identifier("chat:", bytes);
}

}  // namespace corvaline
