#pragma once

// UTF-8 text with the platform's string semantics.
//
// Text is std::string / std::string_view holding UTF-8. Input is never trusted to be valid:
// every operation reads an invalid sequence as U+FFFD, one replacement per maximal invalid
// subpart (a lone continuation byte, a truncated sequence, each byte of an overlong or surrogate
// encoding), exactly as decoding a byte buffer with repair would. No operation crashes on invalid
// input, and none splits a valid sequence.
//
// Functions that return std::string_view return views into their argument; keep the argument
// alive while the views are used.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::text {

// MARK: UTF-8 scalars

bool isValidUTF8(std::string_view text);
bool isASCII(std::string_view text);

// One step of decoding: the scalar at `offset` and the number of bytes it occupies. An invalid
// subpart gives U+FFFD with `valid == false` and the subpart's length (at least 1). At or past
// the end the result is {U+FFFD, 0, false}.
struct DecodedScalar {
    char32_t scalar;
    std::size_t length;
    bool valid;
    bool operator==(const DecodedScalar&) const = default;
};
DecodedScalar decodeScalar(std::string_view text, std::size_t offset);

std::vector<char32_t> scalars(std::string_view text);

// A surrogate code point or a value above U+10FFFF encodes as U+FFFD.
std::string encodeScalar(char32_t scalar);
void appendScalar(std::string& out, char32_t scalar);

// The text with every invalid subpart replaced by U+FFFD; valid text comes back unchanged.
std::string repairingInvalidUTF8(std::string_view text);

// MARK: Characters (extended grapheme clusters)

std::size_t graphemeCount(std::string_view text);
std::vector<std::string_view> graphemes(std::string_view text);
// Byte offsets of every cluster boundary, including 0 and text.size(); {0} for empty text.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);
// The text without its last character; empty text stays empty.
std::string_view droppingLastGrapheme(std::string_view text);

// Operations on the end of a text. They segment only a tail of it, so they cost what that tail
// costs however long the text is, and answer exactly what segmenting the whole text would.
// The last character; empty for empty text.
std::string_view lastGrapheme(std::string_view text);
// The end of the text holding its last `count` characters; absent when it has fewer.
std::optional<std::string_view> lastGraphemes(std::string_view text, std::size_t count);
// The text without its last `count` characters; empty when it has no more than that.
std::string_view droppingLastGraphemes(std::string_view text, std::size_t count);

// MARK: Equality and normalization

// The platform's ordinary string equality: Unicode canonical equivalence ("é" precomposed equals
// "e" followed by U+0301). Byte-equal and all-ASCII pairs are decided without normalizing.
bool canonicallyEquivalent(std::string_view a, std::string_view b);
std::string nfc(std::string_view text);
std::string nfd(std::string_view text);

// MARK: Scalar properties

enum class GeneralCategory {
    uppercaseLetter,
    lowercaseLetter,
    titlecaseLetter,
    modifierLetter,
    otherLetter,
    nonspacingMark,
    spacingMark,
    enclosingMark,
    decimalNumber,
    letterNumber,
    otherNumber,
    connectorPunctuation,
    dashPunctuation,
    openPunctuation,
    closePunctuation,
    initialPunctuation,
    finalPunctuation,
    otherPunctuation,
    mathSymbol,
    currencySymbol,
    modifierSymbol,
    otherSymbol,
    spaceSeparator,
    lineSeparator,
    paragraphSeparator,
    control,
    format,
    surrogate,
    privateUse,
    unassigned,
};
std::string_view name(GeneralCategory category);
GeneralCategory generalCategory(char32_t scalar);

bool isWhiteSpace(char32_t scalar);     // Unicode White_Space
bool isNewline(char32_t scalar);        // U+000A through U+000D, U+0085, U+2028, U+2029
bool isLetter(char32_t scalar);         // general category L*
bool isMark(char32_t scalar);           // M*
bool isNumber(char32_t scalar);         // N*
bool isPunctuation(char32_t scalar);    // P*
bool isSymbol(char32_t scalar);         // S*
bool isEmojiModifier(char32_t scalar);  // Emoji_Modifier (the skin tones)
bool isAlphabetic(char32_t scalar);     // Alphabetic: letters, letter numbers and the marks that spell letters
bool hasNumericType(char32_t scalar);   // Numeric_Type is decimal, digit or numeric (Han numerals included)

// MARK: Character properties
//
// A character's property is its first scalar's, so "\r\n" is one newline character and a space
// followed by a combining mark is a white-space character. Empty text has no properties.

bool isWhiteSpaceCharacter(std::string_view character);
bool isNewlineCharacter(std::string_view character);

// MARK: Trimming and case

// Trims, scalar by scalar from both ends, general category Z* plus U+0009 through U+000D and U+0085.
std::string_view trimmingWhiteSpaceAndNewlines(std::string_view text);
// Trims Zs plus U+0009.
std::string_view trimmingWhiteSpace(std::string_view text);

// Full case mapping in the root locale, independent of the user's locale ("ß" uppercases to "SS").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// MARK: UTF-16 positions
//
// Accessibility ranges count UTF-16 code units. An invalid subpart counts as the one unit of its
// U+FFFD. An offset is absent when it falls inside one scalar's encoding (between the halves of a
// surrogate pair, or inside a multi-byte sequence) or past the end.

std::size_t utf16Length(std::string_view text);
std::optional<std::size_t> utf8OffsetFromUTF16(std::string_view text, std::size_t utf16Offset);
std::optional<std::size_t> utf16OffsetFromUTF8(std::string_view text, std::size_t utf8Offset);
// The UTF-8 text of the UTF-16 range (location, length), absent when either end is.
std::optional<std::string_view> substringForUTF16Range(std::string_view text, std::size_t location,
                                                       std::size_t length);

std::u16string toUTF16(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string fromUTF16(std::u16string_view text);

}  // namespace corvaline::text

// Regular expressions belong with the text helpers; callers of this header get them too.
#include "Platform/Core/Regex.h"
