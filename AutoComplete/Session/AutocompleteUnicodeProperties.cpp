#include "AutoComplete/Session/AutocompleteUnicodeProperties.h"

#include <unicode/uchar.h>

namespace corvaline::AutocompleteUnicodeProperties {

bool isAlphabetic(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0;
}

bool hasNumericType(char32_t scalar) {
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace corvaline::AutocompleteUnicodeProperties
