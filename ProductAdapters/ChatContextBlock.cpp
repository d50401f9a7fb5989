#include "ProductAdapters/ChatContextBlock.h"

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

std::optional<ChatContextBlock> ChatContextBlock::replacingText(std::string_view newText) const {
    std::string normalized = ChatTextCleanup::normalizedWhitespace(newText);
    if (normalized.empty()) return std::nullopt;
    ChatContextBlock block = *this;
    block.text = std::move(normalized);
    return block;
}

std::optional<ChatContextBlock> ChatContextBlock::cappedPromptCharacters(int64_t budget) const {
    int64_t available = budget;
    if (speakerLabel) available -= static_cast<int64_t>(text::graphemeCount(*speakerLabel)) + 2;
    if (available < 1) return std::nullopt;
    const auto characters = text::graphemes(text);
    if (characters.size() <= static_cast<std::size_t>(available)) return *this;
    std::size_t first = characters.size() - static_cast<std::size_t>(available);
    // The first word of the tail may be cut: start after the first whitespace, unless that
    // whitespace is the tail's last Character.
    for (std::size_t index = first; index + 1 < characters.size(); ++index) {
        if (text::isWhiteSpaceCharacter(characters[index])) {
            first = index + 1;
            break;
        }
    }
    const std::size_t begin = static_cast<std::size_t>(characters[first].data() - text.data());
    return replacingText(std::string_view(text).substr(begin));
}

}  // namespace corvaline
