#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

// A text seen as its characters (extended grapheme clusters), segmented once, with the byte
// offset of every boundary. The text must outlive it.
class AutocompleteCharacters {
public:
    explicit AutocompleteCharacters(std::string_view text)
        : text_(text), boundaries_(text::graphemeBoundaries(text)) {}

    std::size_t count() const { return boundaries_.size() - 1; }
    bool empty() const { return count() == 0; }
    std::string_view operator[](std::size_t index) const { return slice(index, index + 1); }
    // The characters [first, last) as one view of the text.
    std::string_view slice(std::size_t first, std::size_t last) const {
        return text_.substr(boundaries_[first], boundaries_[last] - boundaries_[first]);
    }
    // Byte offset of the character at `index`; `count()` gives the text's size.
    std::size_t byteOffset(std::size_t index) const { return boundaries_[index]; }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    std::vector<std::size_t> boundaries_;
};

// The first scalar of a character; U+FFFD for an invalid sequence, and for empty text.
inline char32_t firstScalar(std::string_view character) {
    return text::decodeScalar(character, 0).scalar;
}

}  // namespace corvaline
