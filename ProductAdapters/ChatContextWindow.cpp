#include "ProductAdapters/ChatContextWindow.h"

#include <algorithm>

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/ContextFrameHash.h"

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

// A block with its text's words counted once: shrinking works on the words, so the
// blocks are not segmented again on every step.
struct CountedBlock {
    ChatContextBlock block;
    std::vector<std::string> words;
    int64_t labelWords = 0;
    bool cut = false;

    int64_t wordCount() const { return static_cast<int64_t>(words.size()) + labelWords; }
};

CountedBlock counted(ChatContextBlock block) {
    CountedBlock result{.block = std::move(block), .words = {}, .labelWords = 0, .cut = false};
    result.words = ChatTextCleanup::words(result.block.text);
    result.labelWords = labelWordCount(result.block.speakerLabel);
    return result;
}

int64_t countedWordCount(const std::vector<CountedBlock>& blocks) {
    int64_t count = 0;
    for (const auto& block : blocks) count += block.wordCount();
    return count;
}

// Removes `count` words from the oldest blocks: whole blocks while they fit in what is left,
// then the first words of the next block's text (or that block, when only its label's words
// would be left to take). Blocks left without text go.
void dropOldestCountedWords(int64_t count, std::vector<CountedBlock>& blocks) {
    if (count < 1) return;
    int64_t remaining = count;
    std::size_t removed = 0;
    for (; removed < blocks.size() && remaining >= 1; ++removed) {
        auto& block = blocks[removed];
        const int64_t words = block.wordCount();
        if (words <= remaining) {
            remaining -= words;
            continue;
        }
        if (remaining < static_cast<int64_t>(block.words.size())) {
            block.words.erase(block.words.begin(), block.words.begin() + remaining);
            block.cut = true;
            remaining = 0;
            break;
        }
        remaining = 0;
    }
    blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(removed));
    std::erase_if(blocks, [](const CountedBlock& block) { return block.words.empty(); });
}

std::vector<ChatContextBlock> uncounted(std::vector<CountedBlock> blocks) {
    std::vector<ChatContextBlock> result;
    result.reserve(blocks.size());
    for (auto& block : blocks) {
        if (block.cut) block.block.text = ChatTextCleanup::text(block.words);
        result.push_back(std::move(block.block));
    }
    return result;
}

}  // namespace

ChatContextWindow ChatContextWindow::withMaximumPromptWordCount(std::vector<ChatProductContextTurn> contextTurns,
                                                                std::optional<std::string> contextFrameID,
                                                                int64_t maximumPromptWordCount, SharedText userContext,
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

ChatContextWindow ChatContextWindow::build(const std::vector<ChatContextBlock>& contextBlocks, const SharedText& userDraft,
                                           const ChatContextConfiguration& configuration,
                                           const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary,
                                           std::string_view frameScopeID) {
    // The draft's words are counted from its end, only as far as each question needs.
    const bool draftHasWords = ChatTextCleanup::wordCountUpTo(userDraft, 1) >= 1;
    std::vector<ChatContextBlock> blocks;
    if (configuration.includesContext && (draftHasWords || configuration.includeContextWhenDraftEmpty) &&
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
    SharedText userContext = remaining >= 1 && ChatTextCleanup::wordCountUpTo(userDraft, remaining + 1) > remaining
                                 ? SharedText(ChatTextCleanup::lastWords(userDraft, remaining))
                                 : userDraft;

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
    std::vector<CountedBlock> windowed;
    for (const auto& block : blocks) {
        const int64_t allowance = configuration.maxWordsPerBlock - labelWordCount(block.speakerLabel);
        if (allowance < 1) continue;
        const auto words = ChatTextCleanup::suffixWords(block.text, allowance);
        if (words.empty()) continue;
        if (auto replaced = block.replacingText(ChatTextCleanup::text(words))) windowed.push_back(counted(std::move(*replaced)));
    }
    if (configuration.maxContextWords < 1) return {};

    // Each step removes words from a non-empty list; a step below 1 removes none, and the
    // blocks then stay over budget.
    while (countedWordCount(windowed) > configuration.maxContextWords && configuration.contextShrinkStepWords >= 1) {
        dropOldestCountedWords(configuration.contextShrinkStepWords, windowed);
    }
    return uncounted(std::move(windowed));
}

std::vector<ChatContextBlock> ChatContextWindow::dropOldestWords(int64_t count,
                                                                 const std::vector<ChatContextBlock>& blocks) {
    if (count < 1) return blocks;
    std::vector<CountedBlock> countedBlocks;
    countedBlocks.reserve(blocks.size());
    for (const auto& block : blocks) countedBlocks.push_back(counted(block));
    dropOldestCountedWords(count, countedBlocks);
    return uncounted(std::move(countedBlocks));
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
