#include "ProductAdapters/EmailContextWindow.h"

#include <cassert>

#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/LineEnds.h"

namespace corvaline {

const EmailContextWindow::Strategy& EmailContextWindow::standardStrategy() {
    static const Strategy strategy = [] {
        Strategy made{.maxBodyWords = 100, .headWords = 60, .tailWords = 39, .omissionMarker = "\u2026"};
        assert(made.headWords + made.tailWords + ChatTextCleanup::wordCount(made.omissionMarker) <= made.maxBodyWords);
        return made;
    }();
    return strategy;
}

std::vector<text::ByteRange> EmailContextWindow::whitespaceDelimitedWordRanges(std::string_view text) {
    return ChatTextCleanup::wordRanges(text);
}

std::string EmailContextWindow::prefixWhitespaceWords(std::string_view text, int64_t limit) {
    if (limit < 1) return {};
    const auto ranges = whitespaceDelimitedWordRanges(text);
    if (ranges.size() > static_cast<uint64_t>(limit)) {
        return std::string(ChatTextCleanup::trimmed(text.substr(0, ranges[static_cast<std::size_t>(limit) - 1].end)));
    }
    return std::string(ChatTextCleanup::trimmed(text));
}

std::string EmailContextWindow::cappedBody(std::string_view body, const Strategy& strategy) {
    if (strategy.maxBodyWords < 1) return {};
    const std::string normalized = normalizedLineEnds(body);
    const std::string_view trimmed = ChatTextCleanup::trimmed(normalized);
    const auto ranges = whitespaceDelimitedWordRanges(trimmed);
    if (ranges.size() <= static_cast<uint64_t>(strategy.maxBodyWords)) return std::string(trimmed);
    if (strategy.headWords < 1 || strategy.tailWords < 1) return prefixWhitespaceWords(trimmed, strategy.maxBodyWords);
    const auto head = static_cast<std::size_t>(std::min<int64_t>(strategy.headWords, static_cast<int64_t>(ranges.size())));
    const auto tail = static_cast<std::size_t>(std::min<int64_t>(strategy.tailWords, static_cast<int64_t>(ranges.size())));
    std::string capped(ChatTextCleanup::trimmed(trimmed.substr(0, ranges[head - 1].end)));
    capped += '\n';
    capped += strategy.omissionMarker;
    capped += '\n';
    capped.append(ChatTextCleanup::trimmed(trimmed.substr(ranges[ranges.size() - tail].begin)));
    return capped;
}

std::string EmailContextWindow::exactSuffix(std::string_view text, int64_t droppingFirstWordCount) {
    return ChatTextCleanup::text(droppingFirstWordCount, text);
}

}  // namespace corvaline
