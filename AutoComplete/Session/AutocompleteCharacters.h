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
    explicit AutocompleteCharacters(std::string_view text) : text_(text), bytewise_(isBytewise(text)) {
        if (!bytewise_) boundaries_ = text::graphemeBoundaries(text);
    }

    std::size_t count() const { return bytewise_ ? text_.size() : boundaries_.size() - 1; }
    bool empty() const { return count() == 0; }
    std::string_view operator[](std::size_t index) const { return slice(index, index + 1); }
    // The characters [first, last) as one view of the text.
    std::string_view slice(std::size_t first, std::size_t last) const {
        return text_.substr(byteOffset(first), byteOffset(last) - byteOffset(first));
    }
    // Byte offset of the character at `index`; `count()` gives the text's size.
    std::size_t byteOffset(std::size_t index) const { return bytewise_ ? index : boundaries_[index]; }
    std::string_view text() const { return text_; }

private:
    // ASCII without CR (which joins a following LF) holds one character per byte, and needs no
    // list of boundaries.
    static bool isBytewise(std::string_view text) {
        return text::isASCII(text) && text.find('\r') == std::string_view::npos;
    }

    std::string_view text_;
    bool bytewise_;
    std::vector<std::size_t> boundaries_;
};

// The first scalar of a character; U+FFFD for an invalid sequence, and for empty text.
inline char32_t firstScalar(std::string_view character) {
    return text::decodeScalar(character, 0).scalar;
}

}  // namespace corvaline
