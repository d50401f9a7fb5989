#pragma once

namespace corvaline::AutocompleteUnicodeProperties {

// Unicode Alphabetic: letters, letter numbers and the marks and symbols that spell letters.
bool isAlphabetic(char32_t scalar);

// Unicode Numeric_Type is decimal, digit or numeric (this includes Han numerals).
bool hasNumericType(char32_t scalar);

}  // namespace corvaline::AutocompleteUnicodeProperties
