#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// One prior message of a chat. Unlike ContextTextBlock, the rank comes right after the
// text, as products build blocks.
struct ChatContextBlock {
    std::string text;
    // 1 is the message nearest the compose field, larger is older; 0 or less is no usable position.
    int64_t proximityRank = 0;
    // "Me" for the user, a person's name, or absent when the product has none.
    std::optional<std::string> speakerLabel{};
    // The label, ": " and the text, as products build it; carried along, never read by the window.
    std::optional<std::string> displayText{};

    // The block with the given text, normalized; none when that leaves nothing.
    std::optional<ChatContextBlock> replacingText(std::string_view text) const;
    // The block cut to a rendered size of `budget` Characters ("label: " included), keeping
    // the text's tail from a word boundary; none when nothing fits.
    std::optional<ChatContextBlock> cappedPromptCharacters(int64_t budget) const;

    bool operator==(const ChatContextBlock&) const = default;
};

}  // namespace corvaline
