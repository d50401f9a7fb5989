#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::AutocompleteTextUnit {

// Each Tab accepts one acceptance unit: the white space before it, then one word or, where no word
// starts, exactly one character. White space after the last unit belongs to no unit.

// Character classes, by a character's first scalar unless said otherwise.
bool isWhitespace(std::string_view character);  // White_Space, line breaks and tabs included
bool isLetter(std::string_view character);      // Alphabetic
bool isNumber(std::string_view character);      // any Numeric_Type
bool isApostrophe(std::string_view character);  // exactly U+0027 or U+2019
bool isJoiner(std::string_view character);      // exactly U+005F or U+002D

// The first unit, its leading white space included; absent for empty or white-space-only text.
std::optional<std::string> acceptanceUnitPrefix(std::string_view text);

// The units of the text. A preserved byte prefix that ends exactly at the end of one of its own
// units keeps its own cut, even where a fresh cut of the text would join across it.
std::vector<std::string> acceptanceUnits(std::string_view text, std::optional<std::string_view> preserving);

// The given units verbatim when the text begins with them joined (and none is empty), followed by
// the units of the rest; otherwise the fresh cut of the text.
std::vector<std::string> acceptanceUnits(std::string_view text, const std::vector<std::string>& preservingAcceptanceUnits);

// The longest leading run of inline-safe characters, viewed in `text`.
std::string_view inlineSuggestionPrefix(std::string_view text);

// A word starts at a letter, a number, or an apostrophe followed by a letter.
bool isAcceptanceWordStart(std::string_view character, std::optional<std::string_view> next);

// Shown and typed inline: no line or paragraph separator, control, format, surrogate, private-use
// or unassigned scalar (emoji modifiers aside), and a mark or modifier only on a visible base.
// A character holding bytes that are not valid UTF-8 is never inline-safe.
bool isInlineSafe(std::string_view character);

}  // namespace corvaline::AutocompleteTextUnit
