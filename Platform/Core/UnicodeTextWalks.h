#pragma once

// Walks over a UTF-8 text (with the semantics of UnicodeText.h) that stop as soon as the visitor
// has what it asks for, and cost what they visit however long the text is: a question about a
// draft's start or end is answered there, not by segmenting the whole draft. Each visits exactly
// what the whole-text operation (graphemes, scalars) would give, in order from its end.

#include "Platform/Core/Concurrency/UniqueFunction.h"

#include <cstddef>
#include <string_view>

namespace corvaline::text {

// Visits the text's characters (extended grapheme clusters) from the first on, each a view into
// the text, until the visitor answers false.
void forEachGrapheme(std::string_view text, FunctionRef<bool(std::string_view)> visit);
// The same from the last character back to the first.
void forEachGraphemeFromEnd(std::string_view text, FunctionRef<bool(std::string_view)> visit);

// Visits the text's scalars from the last back to the first, each with its byte offset and length,
// until the visitor answers false. An invalid subpart is U+FFFD, as decoding from the start reads it.
void forEachScalarFromEnd(std::string_view text,
                          FunctionRef<bool(char32_t scalar, std::size_t offset, std::size_t length)> visit);

// The first offset at or after `offset` whose byte is not ASCII; text.size() when there is none.
// ASCII is one scalar, one character (but for CR LF) and one UTF-16 unit a byte, so callers pass
// over such runs without decoding them.
std::size_t endOfASCIIRun(std::string_view text, std::size_t offset);

// Where two texts stop agreeing scalar by scalar, as byte offsets into each: their scalars up to
// there are equal, and the next ones differ or one text ends. Two invalid subparts agree (both
// read as U+FFFD), so the offsets can differ.
struct ScalarPrefixEnd {
    std::size_t first = 0;
    std::size_t second = 0;
    bool operator==(const ScalarPrefixEnd&) const = default;
};
ScalarPrefixEnd commonScalarPrefixEnd(std::string_view first, std::string_view second);

}  // namespace corvaline::text
