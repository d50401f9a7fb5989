#pragma once

// Base64 with the standard alphabet ("+", "/") and "=" padding.
//
// Decoding is strict, as the platform's is: the length must be a multiple of four, only the
// standard alphabet is accepted, and "=" appears only as the final one or two characters.
// The empty text decodes to no bytes. URL-safe forms are converted by the caller.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Crypto/Bytes.h"

namespace corvaline::crypto {

std::string base64Encoded(std::span<const uint8_t> bytes);
std::optional<Bytes> base64Decoded(std::string_view text);

}  // namespace corvaline::crypto
