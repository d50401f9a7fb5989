#include "Apps/GoogleDocs/Core/GoogleDocsPercentEncoding.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAllowed(char32_t scalar) {
    return text::isLetter(scalar) || text::isMark(scalar) || text::isNumber(scalar) || scalar == U'-' ||
           scalar == U'.' || scalar == U'_';
}

}  // namespace

std::string GoogleDocsPercentEncoding::encodedComponent(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        const std::string encoded = decoded.valid ? std::string(text.substr(offset, decoded.length))
                                                  : text::encodeScalar(decoded.scalar);
        if (decoded.valid && isAllowed(decoded.scalar)) {
            result += encoded;
        } else {
            for (const unsigned char byte : encoded) {
                result.push_back('%');
                result.push_back(digits[byte >> 4]);
                result.push_back(digits[byte & 0x0F]);
            }
        }
        offset += decoded.length;
    }
    return result;
}

std::optional<std::string> GoogleDocsPercentEncoding::decoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            bytes.push_back(text[index]);
            continue;
        }
        if (index + 2 >= text.size()) return std::nullopt;
        const int high = hexDigit(text[index + 1]);
        const int low = hexDigit(text[index + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high << 4 | low));
        index += 2;
    }
    if (!text::isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

std::string GoogleDocsPercentEncoding::decodedOrUnchanged(std::string_view text) {
    if (auto result = decoded(text)) return std::move(*result);
    return std::string(text);
}

}  // namespace corvaline
