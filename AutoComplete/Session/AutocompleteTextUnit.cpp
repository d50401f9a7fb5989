#include "AutoComplete/Session/AutocompleteTextUnit.h"

#include <algorithm>
#include <cstddef>

#include "AutoComplete/Session/AutocompleteCharacters.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteTextUnit {

namespace {

bool isLetterOrNumber(std::string_view character) {
    return isLetter(character) || isNumber(character);
}

// The end (in characters) of the unit that begins at `start`, or absent when only white space is left.
std::optional<std::size_t> unitEnd(const AutocompleteCharacters& characters, std::size_t start) {
    const std::size_t count = characters.count();
    std::size_t index = start;
    while (index < count && isWhitespace(characters[index])) ++index;
    if (index == count) return std::nullopt;

    const auto next = [&](std::size_t at) -> std::optional<std::string_view> {
        if (at + 1 < count) return characters[at + 1];
        return std::nullopt;
    };
    if (!isAcceptanceWordStart(characters[index], next(index))) return index + 1;

    std::size_t end = index + 1;
    while (end < count) {
        const std::string_view character = characters[end];
        const std::optional<std::string_view> following = next(end);
        const bool continues =
            isLetterOrNumber(character) ||
            (isApostrophe(character) && following && isLetter(*following)) ||
            (isJoiner(character) && isLetterOrNumber(characters[end - 1]) && following && isLetterOrNumber(*following));
        if (!continues) break;
        ++end;
    }
    return end;
}

void appendUnits(std::string_view text, std::vector<std::string>& units) {
    const AutocompleteCharacters characters(text);
    // A unit holds at least one character; room for the usual few is made at once.
    units.reserve(units.size() + std::min<std::size_t>(characters.count(), 16));
    std::size_t start = 0;
    while (const std::optional<std::size_t> end = unitEnd(characters, start)) {
        units.emplace_back(characters.slice(start, *end));
        start = *end;
    }
}

std::vector<std::string> freshUnits(std::string_view text) {
    std::vector<std::string> units;
    appendUnits(text, units);
    return units;
}

std::size_t joinedSize(const std::vector<std::string>& units) {
    std::size_t size = 0;
    for (const std::string& unit : units) size += unit.size();
    return size;
}

bool isSpecialCategory(text::GeneralCategory category) {
    using enum text::GeneralCategory;
    switch (category) {
        case lineSeparator:
        case paragraphSeparator:
        case control:
        case format:
        case surrogate:
        case privateUse:
        case unassigned: return true;
        default: return false;
    }
}

bool isMarkCategory(text::GeneralCategory category) {
    using enum text::GeneralCategory;
    return category == nonspacingMark || category == spacingMark || category == enclosingMark;
}

}  // namespace

bool isWhitespace(std::string_view character) {
    return !character.empty() && text::isWhiteSpace(firstScalar(character));
}

bool isLetter(std::string_view character) {
    return !character.empty() && text::isAlphabetic(firstScalar(character));
}

bool isNumber(std::string_view character) {
    return !character.empty() && text::hasNumericType(firstScalar(character));
}

bool isApostrophe(std::string_view character) {
    return character == "'" || character == "\u2019";
}

bool isJoiner(std::string_view character) {
    return character == "_" || character == "-";
}

std::optional<std::string> acceptanceUnitPrefix(std::string_view text) {
    const AutocompleteCharacters characters(text);
    const std::optional<std::size_t> end = unitEnd(characters, 0);
    if (!end) return std::nullopt;
    return std::string(characters.slice(0, *end));
}

std::vector<std::string> acceptanceUnits(std::string_view text, std::optional<std::string_view> preserving) {
    std::vector<std::string> units;
    std::string_view rest = text;
    if (preserving && !preserving->empty() && AutocompleteUTF8Text::hasPrefix(*preserving, text)) {
        std::vector<std::string> preservedUnits = freshUnits(*preserving);
        // The preserved prefix keeps its own cut only when it ends exactly at the end of a unit.
        if (joinedSize(preservedUnits) == preserving->size()) {
            units = std::move(preservedUnits);
            rest = text.substr(preserving->size());
        }
    }
    appendUnits(rest, units);
    return units;
}

std::vector<std::string> acceptanceUnits(std::string_view text, const std::vector<std::string>& preservingAcceptanceUnits) {
    if (preservingAcceptanceUnits.empty()) return freshUnits(text);
    std::size_t joinedSize = 0;
    for (const std::string& unit : preservingAcceptanceUnits) {
        if (unit.empty() || !AutocompleteUTF8Text::hasPrefix(unit, text.substr(joinedSize))) return freshUnits(text);
        joinedSize += unit.size();
    }
    std::vector<std::string> units;
    units.reserve(preservingAcceptanceUnits.size() + std::min<std::size_t>(text.size() - joinedSize, 16));
    units.assign(preservingAcceptanceUnits.begin(), preservingAcceptanceUnits.end());
    appendUnits(text.substr(joinedSize), units);
    return units;
}

std::string_view inlineSuggestionPrefix(std::string_view text) {
    // ASCII is one character per byte (CR, which joins LF, is never inline-safe) until a byte that
    // is not ASCII, which may join the character before it: from there on, segment.
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) {
        if (!isInlineSafe(text.substr(ascii, 1))) return text.substr(0, ascii);
        ++ascii;
    }
    if (ascii == text.size()) return text;
    const AutocompleteCharacters characters(text);
    std::size_t end = 0;
    while (end < characters.count() && isInlineSafe(characters[end])) ++end;
    return characters.slice(0, end);
}

bool isAcceptanceWordStart(std::string_view character, std::optional<std::string_view> next) {
    return isLetterOrNumber(character) || (isApostrophe(character) && next && isLetter(*next));
}

bool isInlineSafe(std::string_view character) {
    if (character.empty()) return false;
    // One ASCII byte is neither a mark nor a modifier: only its category decides.
    if (character.size() == 1 && static_cast<unsigned char>(character.front()) < 0x80) {
        return !isSpecialCategory(text::generalCategory(static_cast<char32_t>(character.front())));
    }
    if (!text::isValidUTF8(character)) return false;
    bool holdsMarkOrModifier = false;
    bool holdsVisibleBase = false;
    for (char32_t scalar : text::scalars(character)) {
        const bool modifier = text::isEmojiModifier(scalar);
        const text::GeneralCategory category = text::generalCategory(scalar);
        if (!modifier && isSpecialCategory(category)) return false;
        if (modifier || isMarkCategory(category)) {
            holdsMarkOrModifier = true;
        } else if (category != text::GeneralCategory::spaceSeparator) {
            holdsVisibleBase = true;
        }
    }
    return !holdsMarkOrModifier || holdsVisibleBase;
}

}  // namespace corvaline::AutocompleteTextUnit
