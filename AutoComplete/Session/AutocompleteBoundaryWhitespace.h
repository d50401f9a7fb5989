#pragma once

#include <string>
#include <string_view>

namespace corvaline::AutocompleteBoundaryWhitespace {

// The seam between the user's draft and the model's continuation. Inline boundary whitespace is a
// character whose first scalar is White_Space and whose every scalar is a space separator (Zs):
// never a tab or a line break, and not a space carrying a combining mark.

bool isInlineBoundaryWhitespace(std::string_view character);

// Non-empty, and every character is inline boundary whitespace.
bool isInlineBoundaryWhitespaceOnly(std::string_view text);

// Non-empty, and the last character is white space of any kind (line breaks and tabs included).
bool precedingTextOwnsBoundaryWhitespace(std::string_view text);

// The continuation with its leading run of inline boundary whitespace replaced by exactly one
// U+0020, or by nothing when the preceding text already owns the seam. A continuation that does
// not start with inline boundary whitespace comes back unchanged.
std::string canonicalContinuation(std::string_view continuation, std::string_view precedingText);

}  // namespace corvaline::AutocompleteBoundaryWhitespace
