#pragma once

// The two Base64 forms the backend's texts use: the URL-safe alphabet ("-", "_")
// without padding, and the standard one.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Crypto/Bytes.h"

namespace corvaline {

// Standard Base64 with "+" written "-", "/" written "_" and every "=" removed.
std::string base64URLEncodedWithoutPadding(std::span<const uint8_t> bytes);

// Converts URL-safe to standard ("-" to "+", "_" to "/", "=" appended to a multiple of four)
// and decodes that as standard Base64.
std::optional<crypto::Bytes> decodeBase64URL(std::string_view text);

// decodeBase64URL, and failing that the text decoded as standard Base64 unchanged.
std::optional<crypto::Bytes> decodeBase64URLOrStandard(std::string_view text);

}  // namespace corvaline
