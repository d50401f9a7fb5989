#include "Platform/Crypto/Base64.h"

namespace corvaline::crypto {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char character) {
    if (character >= 'A' && character <= 'Z') return character - 'A';
    if (character >= 'a' && character <= 'z') return character - 'a' + 26;
    if (character >= '0' && character <= '9') return character - '0' + 52;
    if (character == '+') return 62;
    if (character == '/') return 63;
    return -1;
}

}  // namespace

std::string hexString(std::span<const uint8_t> bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        result.push_back(digits[byte >> 4]);
        result.push_back(digits[byte & 0x0F]);
    }
    return result;
}

std::string base64Encoded(std::span<const uint8_t> bytes) {
    std::string result;
    result.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        uint32_t group = (uint32_t(bytes[index]) << 16) | (uint32_t(bytes[index + 1]) << 8) | bytes[index + 2];
        result.push_back(alphabet[(group >> 18) & 0x3F]);
        result.push_back(alphabet[(group >> 12) & 0x3F]);
        result.push_back(alphabet[(group >> 6) & 0x3F]);
        result.push_back(alphabet[group & 0x3F]);
    }
    const std::size_t rest = bytes.size() - index;
    if (rest == 1) {
        uint32_t group = uint32_t(bytes[index]) << 16;
        result.push_back(alphabet[(group >> 18) & 0x3F]);
        result.push_back(alphabet[(group >> 12) & 0x3F]);
        result.append("==");
    } else if (rest == 2) {
        uint32_t group = (uint32_t(bytes[index]) << 16) | (uint32_t(bytes[index + 1]) << 8);
        result.push_back(alphabet[(group >> 18) & 0x3F]);
        result.push_back(alphabet[(group >> 12) & 0x3F]);
        result.push_back(alphabet[(group >> 6) & 0x3F]);
        result.push_back('=');
    }
    return result;
}

std::optional<Bytes> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    Bytes result;
    result.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        uint32_t group = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            const char character = text[index + offset];
            int value = 0;
            if (character == '=') {
                if (!last || offset < 4 - padding) return std::nullopt;
            } else {
                value = sextet(character);
                if (value < 0) return std::nullopt;
            }
            group = (group << 6) | uint32_t(value);
        }
        result.push_back(uint8_t(group >> 16));
        if (!last || padding < 2) result.push_back(uint8_t(group >> 8));
        if (!last || padding < 1) result.push_back(uint8_t(group));
    }
    return result;
}

}  // namespace corvaline::crypto
