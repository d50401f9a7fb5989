#include "Apps/Gmail/Extraction/GmailAXTextEquivalence.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

bool isSpaceLike(char32_t scalar) { return scalar == U'\u00A0' || scalar == U'\u202F' || scalar == U'\u2007'; }

}  // namespace

std::string GmailAXTextEquivalence::normalizedForStructuralComparison(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (const char32_t scalar : text::scalars(text)) {
        const bool space = isSpaceLike(scalar) || scalar == U'\t' ||
                           text::generalCategory(scalar) == text::GeneralCategory::spaceSeparator;
        text::appendScalar(normalized, space ? U' ' : scalar);
    }
    return normalized;
}

bool GmailAXTextEquivalence::isTrailingAXWhitespaceOnly(std::string_view text) {
    if (text.empty()) return false;
    std::string spaced;
    for (const char32_t scalar : text::scalars(text)) text::appendScalar(spaced, isSpaceLike(scalar) ? U' ' : scalar);
    return text::trimmingWhiteSpaceAndNewlines(spaced).empty();
}

}  // namespace corvaline
