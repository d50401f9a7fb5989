#include <gtest/gtest.h>

#include "Platform/Core/UnicodeText.h"

namespace corvaline::text {
namespace CORVALINE_FILE_LOCAL {

// Alphabetic and Numeric_Type reach further than the letter and number categories:
// combining vowel signs spell letters, Han numerals carry a numeric value.
TEST(AlphabeticNumeric, PropertiesBeyondGeneralCategories) {
    struct Case {
        char32_t scalar;
        bool alphabetic;
        bool numeric;
    };
    const Case cases[] = {
        {U'a', true, false},
        {U'7', false, true},
        {U'\u0905', true, false},   // Devanagari letter a
        {U'\u093E', true, false},   // Devanagari vowel sign aa: a mark, yet alphabetic
        {U'\u2167', true, true},    // Roman numeral eight: letter number
        {U'\u4E09', true, true},    // Han "three": a letter with a numeric value
        {U'\u00BD', false, true},   // vulgar fraction one half
        {U'\u0301', false, false},  // combining acute accent
        {U' ', false, false},
        {U'!', false, false},
        {static_cast<char32_t>(0x110000), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAlphabetic(c.scalar), c.alphabetic) << std::hex << static_cast<uint32_t>(c.scalar);
        EXPECT_EQ(hasNumericType(c.scalar), c.numeric) << std::hex << static_cast<uint32_t>(c.scalar);
    }
}

}  // namespace
}  // namespace corvaline::text
