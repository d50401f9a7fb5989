#include "ProductAdapters/ChatContextBlockCleanup.h"

#include <algorithm>
#include <string>

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

namespace {

std::string clean(std::string_view text) {
    return ChatTextCleanup::normalizedWhitespace(ChatTextCleanup::replacingNonBreakingSpaces(text));
}

std::string_view trimmingColonsAndSpaces(std::string_view text) {
    const auto begin = text.find_first_not_of(": ");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(": ");
    return text.substr(begin, end - begin + 1);
}

// Whether `text` begins with `label` followed by ":", without regard to letter case; the
// byte length of that prefix when it does.
std::optional<std::size_t> labelPrefixLength(std::string_view text, const std::string& label) {
    const std::size_t characters = text::graphemeCount(label) + 1;
    const auto boundaries = text::graphemeBoundaries(text);
    if (boundaries.size() <= characters) return std::nullopt;
    const std::size_t length = boundaries[characters];
    if (!text::canonicallyEquivalent(text::lowercased(text.substr(0, length)), text::lowercased(label + ":"))) {
        return std::nullopt;
    }
    return length;
}

}  // namespace

std::optional<ChatContextBlock> ChatContextBlockCleanup::cleanedContextText(const ContextTextBlock& block) {
    std::optional<std::string> label;
    if (block.speakerLabel) {
        std::string cleanedLabel(trimmingColonsAndSpaces(clean(*block.speakerLabel)));
        if (!cleanedLabel.empty()) label = std::move(cleanedLabel);
    }
    std::string text = clean(block.text);
    if (label) {
        if (const auto prefix = labelPrefixLength(text, *label)) text = clean(std::string_view(text).substr(*prefix));
    }
    if (text.empty()) return std::nullopt;
    std::optional<std::string> displayText;
    if (block.displayText) displayText = clean(*block.displayText);
    return ChatContextBlock{.text = std::move(text),
                            .proximityRank = block.proximityRank,
                            .speakerLabel = std::move(label),
                            .displayText = std::move(displayText)};
}

std::vector<ChatContextBlock> ChatContextBlockCleanup::cleanedContextTexts(const std::vector<ContextTextBlock>& blocks) {
    std::vector<ChatContextBlock> cleaned;
    cleaned.reserve(blocks.size());
    for (const auto& block : blocks) {
        if (auto result = cleanedContextText(block)) cleaned.push_back(std::move(*result));
    }
    return cleaned;
}

std::vector<ChatContextBlock> ChatContextBlockSelection::nearestNonemptyBlocks(const std::vector<ChatContextBlock>& blocks,
                                                                               int64_t count) {
    if (count < 1) return {};
    std::vector<ChatContextBlock> usable;
    for (const auto& block : blocks) {
        if (block.proximityRank >= 1 && ChatTextCleanup::wordCount(block.text) >= 1) usable.push_back(block);
    }
    std::stable_sort(usable.begin(), usable.end(),
                     [](const auto& a, const auto& b) { return a.proximityRank < b.proximityRank; });
    if (usable.size() > static_cast<uint64_t>(count)) usable.resize(static_cast<std::size_t>(count));
    std::stable_sort(usable.begin(), usable.end(),
                     [](const auto& a, const auto& b) { return a.proximityRank > b.proximityRank; });
    return usable;
}

}  // namespace corvaline
