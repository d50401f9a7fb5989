#pragma once

// Identifiers: random UUIDs and the stable hash that surface identifiers are built from.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvaline {

// A random (version 4) UUID in the standard upper-case form,
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string makeUUIDString();

// 64-bit FNV-1a over the bytes of `bytes`.
uint64_t fnv1a64(std::string_view bytes);

// Lower-case hexadecimal without leading zeros ("0" for zero): the form surface identifiers use.
std::string lowerHex64(uint64_t value);

}  // namespace corvaline
