#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ProductAdapters/ChatContextBlock.h"
#include "SurfaceProductContracts/ContextTextBlock.h"

namespace corvaline {

// Turns the blocks a product's semantics hand over into clean chat blocks: whitespace
// collapsed, the speaker label trimmed of colons and spaces, and a repeated "Label:" at
// the start of the text removed.
struct ChatContextBlockCleanup {
    static std::optional<ChatContextBlock> cleanedContextText(const ContextTextBlock& block);
    // The same over a list, dropping the blocks that clean to nothing, order kept.
    static std::vector<ChatContextBlock> cleanedContextTexts(const std::vector<ContextTextBlock>& blocks);
};

struct ChatContextBlockSelection {
    // The `count` nearest blocks that have words and a usable rank, oldest first; equal
    // ranks keep their input order.
    static std::vector<ChatContextBlock> nearestNonemptyBlocks(const std::vector<ChatContextBlock>& blocks,
                                                               int64_t count);
};

}  // namespace corvaline
