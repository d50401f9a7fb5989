#pragma once

#include <cstdint>

namespace corvaline {

// The context budgets a chat product chooses for one kind of compose field.
struct ChatContextConfiguration {
    // The whole prompt's word ceiling; also the window's maximum prompt word count.
    int64_t promptWordCeiling = 0;
    // How many of the oldest words one shrink step removes.
    int64_t contextShrinkStepWords = 0;
    bool includesContext = false;
    bool includeContextWhenDraftEmpty = false;
    // Word budget of all blocks together and of one block (texts plus speaker labels).
    int64_t maxContextWords = 0;
    int64_t maxWordsPerBlock = 0;
    // Budgets of the rendered context: Characters, and blocks (one line each).
    int64_t maxPromptContextCharacters = 0;
    int64_t maxPromptContextLines = 0;

    bool operator==(const ChatContextConfiguration&) const = default;
};

}  // namespace corvaline
