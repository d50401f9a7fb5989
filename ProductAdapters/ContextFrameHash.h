#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvaline {

// Context frame identifiers: a prefix and the 64-bit FNV-1a hash of UTF-8 bytes in
// lower-case hexadecimal without leading zeros. The hash is of user text: an identifier
// is as private as the text it was made from and is never logged beside it.
struct ContextFrameHash {
    // prefix + hash of the bytes as given.
    static std::string identifier(std::string_view prefix, std::string_view bytes);
    // prefix + hash of the parts joined with U+001F.
    static std::string identifierOfParts(std::string_view prefix, std::initializer_list<std::string_view> parts);
};

}  // namespace corvaline
