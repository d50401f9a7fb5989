#include "Platform/Core/Identifiers.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace corvaline {

namespace {

// Fills `bytes` from the kernel's random source. Identifiers must not repeat, so a source that
// cannot deliver ends the process rather than handing out a weak identifier.
void fillRandom(unsigned char* bytes, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::perror("corvaline: getrandom");
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
}

constexpr char upperDigits[] = "0123456789ABCDEF";
constexpr char lowerDigits[] = "0123456789abcdef";

}  // namespace

std::string makeUUIDString() {
    std::array<unsigned char, 16> bytes{};
    fillRandom(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string result;
    result.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) result.push_back('-');
        result.push_back(upperDigits[bytes[index] >> 4]);
        result.push_back(upperDigits[bytes[index] & 0x0F]);
    }
    return result;
}

std::optional<std::array<uint8_t, 16>> parseUUIDString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::array<uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t index = 0; index < text.size();) {
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (text[index] != '-') return std::nullopt;
            ++index;
            continue;
        }
        const int high = digit(text[index]);
        const int low = digit(text[index + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        index += 2;
    }
    return bytes;
}

uint64_t fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string lowerHex64(uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), lowerDigits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    return digits;
}

}  // namespace corvaline
