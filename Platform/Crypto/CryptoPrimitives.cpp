// SHA-256, random bytes, UUIDs and the platform UUID, on OpenSSL.

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/PlatformUUID.h"
#include "Platform/Crypto/RandomBytes.h"
#include "Platform/Crypto/SHA256.h"
#include "Platform/Crypto/UUID.h"

namespace corvaline::crypto {

namespace {

const char* message(CryptoError::Kind kind) {
    switch (kind) {
        case CryptoError::Kind::incorrectKeySize: return "The key has the wrong size.";
        case CryptoError::Kind::invalidKey: return "The key is not a valid P-256 key.";
        case CryptoError::Kind::incorrectParameterSize: return "The parameter has the wrong size.";
        case CryptoError::Kind::underlyingCoreCryptoError: return "The cryptographic operation failed.";
    }
    return "The cryptographic operation failed.";
}

int hexValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

}  // namespace

CryptoError::CryptoError(Kind kind) : std::runtime_error(message(kind)), kind_(kind) {}

SHA256::Digest SHA256::hash(std::span<const uint8_t> data) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        std::fputs("corvaline: SHA-256 is unavailable\n", stderr);
        std::abort();
    }
    return digest;
}

SHA256::Digest SHA256::hash(std::string_view data) {
    return hash(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

Bytes randomBytes(std::size_t count) {
    Bytes result(count);
    if (count > 0 && RAND_bytes(result.data(), static_cast<int>(count)) != 1) {
        std::fputs("corvaline: the random source is unavailable\n", stderr);
        std::abort();
    }
    return result;
}

UUID UUID::random() {
    std::array<uint8_t, 16> bytes{};
    const Bytes random = randomBytes(bytes.size());
    std::copy(random.begin(), random.end(), bytes.begin());
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t index = 0; index < text.size();) {
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (text[index] != '-') return std::nullopt;
            ++index;
            continue;
        }
        const int high = hexValue(text[index]);
        const int low = hexValue(text[index + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = uint8_t((high << 4) | low);
        index += 2;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(36);
    for (std::size_t index = 0; index < bytes_.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10) result.push_back('-');
        result.push_back(digits[bytes_[index] >> 4]);
        result.push_back(digits[bytes_[index] & 0x0F]);
    }
    return result;
}

std::optional<std::string> platformUUID() {
    static const std::string paths[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    return platformUUID(paths);
}

std::optional<std::string> platformUUID(std::span<const std::string> machineIdentityPaths) {
    for (const std::string& path : machineIdentityPaths) {
        if (auto identity = platformUUID(path)) return identity;
    }
    return std::nullopt;
}

std::optional<std::string> platformUUID(const std::string& machineIdentityPath) {
    std::ifstream file(machineIdentityPath);
    if (!file) return std::nullopt;
    std::string line;
    std::getline(file, line);
    if (line.size() != 32) return std::nullopt;
    std::string result;
    result.reserve(36);
    for (std::size_t index = 0; index < line.size(); ++index) {
        if (hexValue(line[index]) < 0) return std::nullopt;
        if (index == 8 || index == 12 || index == 16 || index == 20) result.push_back('-');
        result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(line[index]))));
    }
    return result;
}

}  // namespace corvaline::crypto
