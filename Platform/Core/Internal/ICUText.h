#pragma once

// Bridge between our UTF-8 text and ICU's UTF-16 strings, for the sources of this library only:
// ICU stays out of the public headers.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace corvaline::text::internal {

// The text as UTF-16, each invalid subpart as U+FFFD.
icu::UnicodeString toUnicodeString(std::string_view text);

// The text as UTF-16 with, for every code unit, the byte offset in `text` of the scalar it
// belongs to, plus one final entry for text.size(); a surrogate pair's two units share the
// offset of their four-byte sequence. Offsets therefore never fall inside a scalar's encoding.
struct MappedUTF16 {
    icu::UnicodeString units;
    std::vector<std::size_t> utf8Offsets;

    std::size_t utf8Offset(int64_t unitIndex) const { return utf8Offsets[static_cast<std::size_t>(unitIndex)]; }
    // The first unit whose scalar starts at or after byte `offset`.
    int32_t unitIndexAtOrAfter(std::size_t offset) const;
};
MappedUTF16 toMappedUnicodeString(std::string_view text);

std::string toUTF8(const icu::UnicodeString& text);

}  // namespace corvaline::text::internal
