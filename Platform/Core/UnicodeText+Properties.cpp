// The Unicode properties of scalars and of characters, as ICU's character database gives them.

#include "Platform/Core/UnicodeText.h"

#include <unicode/uchar.h>

namespace corvaline::text {

// MARK: Scalar properties

std::string_view name(GeneralCategory category) {
    switch (category) {
        case GeneralCategory::uppercaseLetter: return "uppercaseLetter";
        case GeneralCategory::lowercaseLetter: return "lowercaseLetter";
        case GeneralCategory::titlecaseLetter: return "titlecaseLetter";
        case GeneralCategory::modifierLetter: return "modifierLetter";
        case GeneralCategory::otherLetter: return "otherLetter";
        case GeneralCategory::nonspacingMark: return "nonspacingMark";
        case GeneralCategory::spacingMark: return "spacingMark";
        case GeneralCategory::enclosingMark: return "enclosingMark";
        case GeneralCategory::decimalNumber: return "decimalNumber";
        case GeneralCategory::letterNumber: return "letterNumber";
        case GeneralCategory::otherNumber: return "otherNumber";
        case GeneralCategory::connectorPunctuation: return "connectorPunctuation";
        case GeneralCategory::dashPunctuation: return "dashPunctuation";
        case GeneralCategory::openPunctuation: return "openPunctuation";
        case GeneralCategory::closePunctuation: return "closePunctuation";
        case GeneralCategory::initialPunctuation: return "initialPunctuation";
        case GeneralCategory::finalPunctuation: return "finalPunctuation";
        case GeneralCategory::otherPunctuation: return "otherPunctuation";
        case GeneralCategory::mathSymbol: return "mathSymbol";
        case GeneralCategory::currencySymbol: return "currencySymbol";
        case GeneralCategory::modifierSymbol: return "modifierSymbol";
        case GeneralCategory::otherSymbol: return "otherSymbol";
        case GeneralCategory::spaceSeparator: return "spaceSeparator";
        case GeneralCategory::lineSeparator: return "lineSeparator";
        case GeneralCategory::paragraphSeparator: return "paragraphSeparator";
        case GeneralCategory::control: return "control";
        case GeneralCategory::format: return "format";
        case GeneralCategory::surrogate: return "surrogate";
        case GeneralCategory::privateUse: return "privateUse";
        case GeneralCategory::unassigned: return "unassigned";
    }
    return "unassigned";
}

GeneralCategory generalCategory(char32_t scalar) {
    if (scalar > 0x10FFFF) return GeneralCategory::unassigned;
    switch (static_cast<UCharCategory>(u_charType(static_cast<UChar32>(scalar)))) {
        case U_UPPERCASE_LETTER: return GeneralCategory::uppercaseLetter;
        case U_LOWERCASE_LETTER: return GeneralCategory::lowercaseLetter;
        case U_TITLECASE_LETTER: return GeneralCategory::titlecaseLetter;
        case U_MODIFIER_LETTER: return GeneralCategory::modifierLetter;
        case U_OTHER_LETTER: return GeneralCategory::otherLetter;
        case U_NON_SPACING_MARK: return GeneralCategory::nonspacingMark;
        case U_COMBINING_SPACING_MARK: return GeneralCategory::spacingMark;
        case U_ENCLOSING_MARK: return GeneralCategory::enclosingMark;
        case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::decimalNumber;
        case U_LETTER_NUMBER: return GeneralCategory::letterNumber;
        case U_OTHER_NUMBER: return GeneralCategory::otherNumber;
        case U_CONNECTOR_PUNCTUATION: return GeneralCategory::connectorPunctuation;
        case U_DASH_PUNCTUATION: return GeneralCategory::dashPunctuation;
        case U_START_PUNCTUATION: return GeneralCategory::openPunctuation;
        case U_END_PUNCTUATION: return GeneralCategory::closePunctuation;
        case U_INITIAL_PUNCTUATION: return GeneralCategory::initialPunctuation;
        case U_FINAL_PUNCTUATION: return GeneralCategory::finalPunctuation;
        case U_OTHER_PUNCTUATION: return GeneralCategory::otherPunctuation;
        case U_MATH_SYMBOL: return GeneralCategory::mathSymbol;
        case U_CURRENCY_SYMBOL: return GeneralCategory::currencySymbol;
        case U_MODIFIER_SYMBOL: return GeneralCategory::modifierSymbol;
        case U_OTHER_SYMBOL: return GeneralCategory::otherSymbol;
        case U_SPACE_SEPARATOR: return GeneralCategory::spaceSeparator;
        case U_LINE_SEPARATOR: return GeneralCategory::lineSeparator;
        case U_PARAGRAPH_SEPARATOR: return GeneralCategory::paragraphSeparator;
        case U_CONTROL_CHAR: return GeneralCategory::control;
        case U_FORMAT_CHAR: return GeneralCategory::format;
        case U_SURROGATE: return GeneralCategory::surrogate;
        case U_PRIVATE_USE_CHAR: return GeneralCategory::privateUse;
        default: return GeneralCategory::unassigned;
    }
}

bool isWhiteSpace(char32_t scalar) {
    return scalar <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isNewline(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

bool isLetter(char32_t scalar) {
    switch (generalCategory(scalar)) {
        case GeneralCategory::uppercaseLetter:
        case GeneralCategory::lowercaseLetter:
        case GeneralCategory::titlecaseLetter:
        case GeneralCategory::modifierLetter:
        case GeneralCategory::otherLetter: return true;
        default: return false;
    }
}

bool isMark(char32_t scalar) {
    switch (generalCategory(scalar)) {
        case GeneralCategory::nonspacingMark:
        case GeneralCategory::spacingMark:
        case GeneralCategory::enclosingMark: return true;
        default: return false;
    }
}

bool isNumber(char32_t scalar) {
    switch (generalCategory(scalar)) {
        case GeneralCategory::decimalNumber:
        case GeneralCategory::letterNumber:
        case GeneralCategory::otherNumber: return true;
        default: return false;
    }
}

bool isPunctuation(char32_t scalar) {
    switch (generalCategory(scalar)) {
        case GeneralCategory::connectorPunctuation:
        case GeneralCategory::dashPunctuation:
        case GeneralCategory::openPunctuation:
        case GeneralCategory::closePunctuation:
        case GeneralCategory::initialPunctuation:
        case GeneralCategory::finalPunctuation:
        case GeneralCategory::otherPunctuation: return true;
        default: return false;
    }
}

bool isSymbol(char32_t scalar) {
    switch (generalCategory(scalar)) {
        case GeneralCategory::mathSymbol:
        case GeneralCategory::currencySymbol:
        case GeneralCategory::modifierSymbol:
        case GeneralCategory::otherSymbol: return true;
        default: return false;
    }
}

bool isEmojiModifier(char32_t scalar) {
    return scalar <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI_MODIFIER);
}

bool isAlphabetic(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0;
}

bool hasNumericType(char32_t scalar) {
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// MARK: Character properties

bool isWhiteSpaceCharacter(std::string_view character) {
    return !character.empty() && isWhiteSpace(decodeScalar(character, 0).scalar);
}

bool isNewlineCharacter(std::string_view character) {
    return !character.empty() && isNewline(decodeScalar(character, 0).scalar);
}

}  // namespace corvaline::text
