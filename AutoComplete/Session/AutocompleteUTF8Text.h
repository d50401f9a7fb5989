#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Core/SharedText.h"

namespace corvaline::AutocompleteUTF8Text {

// The engine decides what is typed, shown and accepted by exact UTF-8 bytes, never by canonical
// equivalence: every operation here compares bytes with no normalization.

// A text keyed by its UTF-8 bytes; `text` takes no part in equality, order or hashing. Both share
// one buffer, so a key costs no copy. Shorter texts order first, so that two keys of different
// lengths (successive drafts) never compare their bytes; equal lengths order byte by byte.
struct Key {
    SharedText text{};
    SharedText bytes{};

    static Key from(SharedText text);

    friend bool operator==(const Key& a, const Key& b) { return a.bytes == b.bytes; }
    friend std::strong_ordering operator<=>(const Key& a, const Key& b) {
        if (a.bytes.size() != b.bytes.size()) return a.bytes.size() <=> b.bytes.size();
        return a.bytes <=> b.bytes;
    }
};

// A half-open range of byte offsets.
struct Range {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;

    int64_t count() const { return upperBound - lowerBound; }
    bool operator==(const Range&) const = default;
};

// The one contiguous insertion that turns one text into another.
struct Insertion {
    int64_t utf8Offset = 0;
    std::string text{};
    bool operator==(const Insertion&) const = default;
};

bool hasPrefix(std::string_view prefix, std::string_view text);
bool hasSuffix(std::string_view suffix, std::string_view text);
// Whether `text` is `front` followed by `back`, without building the concatenation.
bool isConcatenation(std::string_view text, std::string_view front, std::string_view back);

// The same checks on shared texts. A concatenation found to hold is remembered by the buffers of
// its texts, which never change, so the checks that follow on the same buffers are answered without
// reading them again: the checks of one keystroke read the document once, not at every step.
// `front` followed by `back`, remembered as such for the checks above.
SharedText concatenation(const SharedText& front, std::string_view back);
// Only two shared texts choose them; a string is never made a shared text to get here.
bool sharedTextIsConcatenation(const SharedText& text, const SharedText& front, std::string_view back);
bool sharedTextHasPrefix(const SharedText& prefix, const SharedText& text);
template <std::same_as<SharedText> Text>
bool isConcatenation(const Text& text, const Text& front, std::string_view back) {
    return sharedTextIsConcatenation(text, front, back);
}
template <std::same_as<SharedText> Text>
bool hasPrefix(const Text& prefix, const Text& text) {
    return sharedTextHasPrefix(prefix, text);
}

// The text without its leading prefix bytes; absent when it does not begin with them. The cut may
// fall inside a character (a base letter dropped, its combining mark kept), never inside a scalar.
std::optional<std::string> droppingPrefix(std::string_view prefix, std::string_view text);
std::optional<std::string> droppingSuffix(std::string_view suffix, std::string_view text);

// An ambiguous insertion is placed as late as possible: "ab" to "abb" inserts "b" at 2.
std::optional<Insertion> insertion(std::string_view previous, std::string_view next);

// Absent when the offset is outside the base or falls inside a multi-byte sequence.
std::optional<std::string> inserting(std::string_view text, int64_t utf8Offset, std::string_view base);

// Whether [offset, offset + length) lies within a text of `size` bytes. Offsets and lengths from
// the model are untrusted 64-bit values; the test cannot overflow.
bool rangeIsWithin(int64_t offset, int64_t length, std::size_t size);

}  // namespace corvaline::AutocompleteUTF8Text

template <>
struct std::hash<corvaline::AutocompleteUTF8Text::Key> {
    std::size_t operator()(const corvaline::AutocompleteUTF8Text::Key& key) const noexcept;
};
