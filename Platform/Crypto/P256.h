#pragma once

// ECDSA over P-256 with SHA-256.
//
//     auto key = P256SigningKey::generateCompactRepresentable();
//     P256Signature signature = key.signature(bytes("message"));
//     bool valid = key.publicKey().isValidSignature(signature, bytes("message"));
//
// Keys are held as their byte forms: the private key as its 32-byte scalar (the
// raw representation), the public key as its point. Constructors that take bytes
// validate them and throw CryptoError. Signatures are 64 bytes, r then s.

#include <array>
#include <cstdint>
#include <span>

#include "Platform/Crypto/Bytes.h"
#include "Platform/Crypto/CryptoError.h"

namespace corvaline::crypto {

class P256Signature final {
public:
    // Exactly 64 bytes, r then s, each a non-zero scalar below the group order.
    static P256Signature fromRawRepresentation(std::span<const uint8_t> raw);
    const std::array<uint8_t, 64>& rawRepresentation() const { return raw_; }
    bool operator==(const P256Signature&) const = default;

private:
    explicit P256Signature(std::array<uint8_t, 64> raw) : raw_(raw) {}
    std::array<uint8_t, 64> raw_;
};

class P256VerifyingKey final {
public:
    // The uncompressed point of ANSI X9.63: 0x04, x, y (65 bytes), on the curve.
    static P256VerifyingKey fromX963Representation(std::span<const uint8_t> x963);
    // x then y (64 bytes), on the curve.
    static P256VerifyingKey fromRawRepresentation(std::span<const uint8_t> raw);

    Bytes x963Representation() const;
    Bytes rawRepresentation() const;
    bool isValidSignature(const P256Signature& signature, std::span<const uint8_t> data) const;

    bool operator==(const P256VerifyingKey&) const = default;

private:
    explicit P256VerifyingKey(std::array<uint8_t, 65> point) : point_(point) {}
    std::array<uint8_t, 65> point_;
};

class P256SigningKey final {
public:
    // A new random key whose public point can be written by its x coordinate alone:
    // its y is the smaller of y and p - y.
    static P256SigningKey generateCompactRepresentable();
    // The 32-byte scalar; must lie in [1, n - 1].
    static P256SigningKey fromRawRepresentation(std::span<const uint8_t> raw);

    Bytes rawRepresentation() const;
    P256VerifyingKey publicKey() const;
    // Signs the SHA-256 digest of `data`.
    P256Signature signature(std::span<const uint8_t> data) const;

    ~P256SigningKey();
    P256SigningKey(const P256SigningKey&) = default;
    P256SigningKey& operator=(const P256SigningKey&) = default;

private:
    P256SigningKey(std::array<uint8_t, 32> scalar, std::array<uint8_t, 65> point) : scalar_(scalar), point_(point) {}
    std::array<uint8_t, 32> scalar_;
    std::array<uint8_t, 65> point_;
};

}  // namespace corvaline::crypto
