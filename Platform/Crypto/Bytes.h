#pragma once

// Byte strings of the crypto layer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::crypto {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two lower-case hexadecimal digits per byte.
std::string hexString(std::span<const uint8_t> bytes);

}  // namespace corvaline::crypto
