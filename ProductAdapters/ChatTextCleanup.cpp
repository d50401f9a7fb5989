#include "ProductAdapters/ChatTextCleanup.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"

namespace corvaline {

namespace ut = corvaline::text;

namespace {

// The start of the word being read while there is none.
constexpr std::size_t noWord = static_cast<std::size_t>(-1);

const std::array<bool, 128>& asciiWhiteSpace() {
    static const auto table = [] {
        std::array<bool, 128> whiteSpace{};
        for (char32_t scalar = 0; scalar < 128; ++scalar) whiteSpace[scalar] = ut::isWhiteSpace(scalar);
        return whiteSpace;
    }();
    return table;
}

// An ASCII character's answer comes from the table; whitespace is still the platform's answer.
bool isWhiteSpaceCharacter(std::string_view character) {
    const auto first = static_cast<unsigned char>(character[0]);
    return first < 0x80 ? asciiWhiteSpace()[first] : ut::isWhiteSpaceCharacter(character);
}

// ASCII text is one Character per byte (CR LF is one, but both halves are whitespace), so its
// words need no segmentation.
std::vector<ut::ByteRange> asciiWordRanges(std::string_view text) {
    const auto& whiteSpace = asciiWhiteSpace();
    std::vector<ut::ByteRange> ranges;
    std::size_t wordStart = noWord;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        if (whiteSpace[static_cast<unsigned char>(text[offset])]) {
            if (wordStart != noWord) ranges.push_back({wordStart, offset});
            wordStart = noWord;
        } else if (wordStart == noWord) {
            wordStart = offset;
        }
    }
    if (wordStart != noWord) ranges.push_back({wordStart, text.size()});
    return ranges;
}

}  // namespace

std::vector<ut::ByteRange> ChatTextCleanup::wordRanges(std::string_view text) {
    if (ut::isASCII(text)) return asciiWordRanges(text);
    std::vector<ut::ByteRange> ranges;
    std::size_t offset = 0;
    std::size_t wordStart = noWord;
    ut::forEachGrapheme(text, [&](std::string_view character) {
        if (isWhiteSpaceCharacter(character)) {
            if (wordStart != noWord) ranges.push_back({wordStart, offset});
            wordStart = noWord;
        } else if (wordStart == noWord) {
            wordStart = offset;
        }
        offset += character.size();
        return true;
    });
    if (wordStart != noWord) ranges.push_back({wordStart, offset});
    return ranges;
}

std::string_view ChatTextCleanup::lastWords(std::string_view text, int64_t count) {
    if (count <= 0) return text.substr(text.size());
    // From the end back: a word is complete where whitespace precedes it, or at the text's start.
    std::size_t position = text.size();
    std::size_t start = text.size();
    int64_t found = 0;
    bool inWord = false;
    ut::forEachGraphemeFromEnd(text, [&](std::string_view character) {
        if (!isWhiteSpaceCharacter(character)) {
            inWord = true;
        } else if (inWord) {
            inWord = false;
            start = position;
            if (++found == count) return false;
        }
        position -= character.size();
        return true;
    });
    if (inWord) start = 0;
    return text.substr(start);
}

int64_t ChatTextCleanup::wordCountUpTo(std::string_view text, int64_t limit) {
    if (limit <= 0) return 0;
    // A word is counted at its last Character, the first of it the walk meets.
    int64_t found = 0;
    bool inWord = false;
    ut::forEachGraphemeFromEnd(text, [&](std::string_view character) {
        const bool white = isWhiteSpaceCharacter(character);
        if (!white && !inWord) ++found;
        inWord = !white;
        return found < limit;
    });
    return found;
}

std::vector<std::string> ChatTextCleanup::words(std::string_view text) {
    std::vector<std::string> result;
    for (const auto& range : wordRanges(text)) result.emplace_back(range.of(text));
    return result;
}

int64_t ChatTextCleanup::wordCount(std::string_view text) {
    // Counted as the words begin, none of them kept.
    int64_t count = 0;
    bool inWord = false;
    const auto visit = [&](std::string_view character) {
        const bool white = isWhiteSpaceCharacter(character);
        if (!white && !inWord) ++count;
        inWord = !white;
        return true;
    };
    // A word begins at each ordinary byte after whitespace or at the start: the count carries
    // nothing from byte to byte, so a long draft is counted at memory speed.
    const auto& whiteSpace = asciiWhiteSpace();
    bool previousWhite = true;
    std::size_t offset = 0;
    for (; offset < text.size(); ++offset) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte >= 0x80) break;
        const bool white = whiteSpace[byte];
        count += static_cast<int64_t>(previousWhite && !white);
        previousWhite = white;
    }
    if (offset == text.size()) return count;
    count = 0;
    ut::forEachGrapheme(text, visit);
    return count;
}

std::string ChatTextCleanup::normalizedWhitespace(std::string_view text) {
    std::string result;
    for (const auto& range : wordRanges(text)) {
        if (!result.empty()) result += ' ';
        result.append(range.of(text));
    }
    return result;
}

std::string ChatTextCleanup::text(const std::vector<std::string>& words) {
    std::string result;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (index > 0) result += ' ';
        result += words[index];
    }
    return result;
}

std::string ChatTextCleanup::joinedContext(const std::vector<std::string>& parts) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) result += '\n';
        result += parts[index];
    }
    return result;
}

std::vector<std::string> ChatTextCleanup::suffixWords(std::string_view text, int64_t limit) {
    if (limit <= 0) return {};
    std::vector<std::string> all = words(text);
    const auto keep = std::min<std::size_t>(all.size(), static_cast<std::size_t>(limit));
    return {std::make_move_iterator(all.end() - static_cast<std::ptrdiff_t>(keep)), std::make_move_iterator(all.end())};
}

std::string ChatTextCleanup::text(int64_t byDroppingFirstWords, std::string_view from) {
    if (byDroppingFirstWords <= 0) return std::string(from);
    const auto ranges = wordRanges(from);
    const auto count = static_cast<uint64_t>(byDroppingFirstWords);
    if (ranges.size() <= count) return {};
    // The whitespace after the last dropped word ends where the next word begins.
    return std::string(from.substr(ranges[static_cast<std::size_t>(count)].begin));
}

std::string_view ChatTextCleanup::trimmed(std::string_view text) { return ut::trimmingWhiteSpaceAndNewlines(text); }

std::string ChatTextCleanup::replacingNonBreakingSpaces(std::string_view text) {
    // U+00A0 is C2 A0 and U+202F is E2 80 AF: without those lead bytes there is nothing to replace.
    if (text.find_first_of("\xC2\xE2") == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto decoded = ut::decodeScalar(text, offset);
        if (decoded.valid && (decoded.scalar == U'\u00A0' || decoded.scalar == U'\u202F')) {
            result += ' ';
        } else {
            result.append(text.substr(offset, decoded.length));
        }
        offset += decoded.length;
    }
    return result;
}

}  // namespace corvaline
