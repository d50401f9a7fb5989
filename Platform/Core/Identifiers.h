#pragma once

// Identifiers: random UUIDs and the stable hash that surface identifiers are built from.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// A random (version 4) UUID in the standard upper-case form,
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string makeUUIDString();

// The sixteen bytes of a UUID written as 36 characters: hexadecimal groups of 8, 4, 4, 4 and 12
// digits joined by hyphens, letters in either case. Absent for any other text (no braces, no
// "urn:uuid:" prefix, no surrounding white space).
std::optional<std::array<uint8_t, 16>> parseUUIDString(std::string_view text);

// 64-bit FNV-1a over the bytes of `bytes`.
uint64_t fnv1a64(std::string_view bytes);

// Lower-case hexadecimal without leading zeros ("0" for zero): the form surface identifiers use.
std::string lowerHex64(uint64_t value);

}  // namespace corvaline
