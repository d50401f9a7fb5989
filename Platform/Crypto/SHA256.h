#pragma once

// SHA-256 digests.
//
//     std::string hex = hexString(SHA256::hash(bytes("text")));

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvaline::crypto {

class SHA256 final {
public:
    SHA256() = delete;
    using Digest = std::array<uint8_t, 32>;

    static Digest hash(std::span<const uint8_t> data);
    static Digest hash(std::string_view data);
};

}  // namespace corvaline::crypto
