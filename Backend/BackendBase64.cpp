#include "Backend/BackendBase64.h"

#include "Platform/Crypto/Base64.h"

namespace corvaline {

std::string base64URLEncodedWithoutPadding(std::span<const uint8_t> bytes) {
    std::string text = crypto::base64Encoded(bytes);
    std::string result;
    result.reserve(text.size());
    for (char character : text) {
        if (character == '=') continue;
        result.push_back(character == '+' ? '-' : character == '/' ? '_'
                                                                   : character);
    }
    return result;
}

std::optional<crypto::Bytes> decodeBase64URL(std::string_view text) {
    std::string standard;
    standard.reserve(text.size() + 3);
    for (char character : text) standard.push_back(character == '-' ? '+' : character == '_' ? '/'
                                                                                             : character);
    while (standard.size() % 4 != 0) standard.push_back('=');
    return crypto::base64Decoded(standard);
}

std::optional<crypto::Bytes> decodeBase64URLOrStandard(std::string_view text) {
    if (auto bytes = decodeBase64URL(text)) return bytes;
    return crypto::base64Decoded(text);
}

}  // namespace corvaline
