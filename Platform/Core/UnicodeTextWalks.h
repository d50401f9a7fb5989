#pragma once

// Walks over a UTF-8 text (with the semantics of UnicodeText.h) that stop as soon as the visitor
// has what it asks for, and cost what they visit however long the text is: a question about a
// draft's start or end is answered there, not by segmenting the whole draft. Each answers exactly
// what the whole-text operation (graphemes, scalars) would give.

#include "Platform/Core/Concurrency/UniqueFunction.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvaline::text {

// Visits the text's characters (extended grapheme clusters) from the first on, each a view into
// the text, until the visitor answers false.
void forEachGrapheme(std::string_view text, FunctionRef<bool(std::string_view)> visit);
// The same from the last character back to the first.
void forEachGraphemeFromEnd(std::string_view text, FunctionRef<bool(std::string_view)> visit);

// The last newline scalar of the text (isNewline: U+000A through U+000D, U+0085, U+2028, U+2029),
// as byte offset and length, found by a backward byte scan that decodes nothing; absent without one.
struct ScalarSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool operator==(const ScalarSpan&) const = default;
};
std::optional<ScalarSpan> lastNewlineScalar(std::string_view text);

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
