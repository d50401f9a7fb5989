#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// The hash every product's surface identifier is made of: its prefix followed by this hash of
// the identifying fields joined by U+001F.
class SurfaceIdentityHash final {
public:
    SurfaceIdentityHash() = delete;

    // 64-bit FNV-1a over the UTF-8 bytes, in lower-case hexadecimal without leading zeros.
    static std::string stableHash(std::string_view text);

    // The fields in order with U+001F between them.
    static std::string joined(std::initializer_list<std::string_view> fields);

    // DOM classes in byte order, joined by one space: the order the tree lists them in takes no part.
    static std::string sortedClasses(std::vector<std::string> classes);
};

}  // namespace corvaline
