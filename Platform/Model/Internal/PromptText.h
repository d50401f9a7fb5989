#pragma once

// What both backends read of a prompt's text: its words as a writer sees them, byte by byte
// (UTF-8 lead and continuation bytes count as letters, so a word in any script stays whole).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::model {

inline bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

inline bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' || c >= 0x80;
}

inline int64_t wordCount(std::string_view text) {
    int64_t count = 0;
    bool inWord = false;
    for (unsigned char c : text) {
        if (isBlank(c)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

// The text from the start of its `words`-th word from the end.
inline std::string lastWords(const std::string& text, int64_t words) {
    int64_t seen = 0;
    for (size_t i = text.size(); i > 0; --i) {
        const bool startsWord = !isBlank(static_cast<unsigned char>(text[i - 1])) &&
                                (i == 1 || isBlank(static_cast<unsigned char>(text[i - 2])));
        if (startsWord && ++seen == words) return text.substr(i - 1);
    }
    return text;
}

// The word the text ends in, when its last byte is part of one.
inline std::string trailingWord(std::string_view text) {
    size_t start = text.size();
    while (start > 0 && isWordByte(static_cast<unsigned char>(text[start - 1]))) --start;
    return std::string(text.substr(start));
}

// Whether the writer's text follows a speaker's label on a line of its own after the conversation
// ("Sam: ...\n\nMe: "), as chat surfaces lay out a turn; a mail reply's label ends its line.
inline bool isChatTurn(std::string_view before) {
    if (!before.ends_with(": ")) return false;
    before.remove_suffix(2);
    const size_t lineStart = before.rfind('\n');
    if (lineStart == std::string_view::npos || lineStart == 0 || before[lineStart - 1] != '\n') return false;
    const std::string_view label = before.substr(lineStart + 1);
    return !label.empty() && label.find(':') == std::string_view::npos;
}

// How many of `count` words or tokens go from the front so that at most `window` stay, in steps
// of a quarter of the window: the start stays put until the text has grown by another quarter, so
// a writer typing on past the window keeps what the model evaluated of it.
inline size_t steppedExcess(size_t count, size_t window) {
    if (count <= window) return 0;
    const size_t step = std::max<size_t>(window / 4, 1);
    return std::min(count, (count - window + step - 1) / step * step);
}

// The prompt a backend runs: the fallback when the prompt has more words than the engine looks
// back at, and at most that many words in any case (its oldest words going in steps).
inline std::string promptWithinCapacity(const std::string& prompt, const std::optional<std::string>& fallback,
                                        int64_t wordCapacity) {
    const int64_t capacity = std::max<int64_t>(wordCapacity, 1);
    std::string context = prompt;
    if (wordCount(context) > capacity && fallback) context = *fallback;
    const auto words = static_cast<size_t>(wordCount(context));
    if (words > static_cast<size_t>(capacity)) {
        context = lastWords(context, static_cast<int64_t>(words - steppedExcess(words, static_cast<size_t>(capacity))));
    }
    return context;
}

}  // namespace corvaline::model
