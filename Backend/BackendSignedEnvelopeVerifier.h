#pragma once

// Payloads the backend signs with its own P-256 key.
//
//     crypto::Bytes payload = BackendSignedEnvelopeVerifier::verifiedPayload(envelope);
//
// The backend's public key is configuration (BackendConfiguration::backendSigningPublicKeyData):
// 65 bytes are an X9.63 point (0x04, x, y), 64 the raw form (x, y, whose x may itself begin
// with 0x04); any other length is the crypto layer's key-size error.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Crypto/Bytes.h"

namespace corvaline {

struct BackendSignedEnvelope {
    // Base64 of the payload bytes, URL-safe or standard, padded or not.
    std::string payload;
    // Base64, in the same forms, of the 64-byte raw signature (r then s).
    std::string signature;

    bool operator==(const BackendSignedEnvelope&) const = default;

    // A JSON object with exactly "payload" and "signature".
    std::string encodedJSON() const;
    static std::optional<BackendSignedEnvelope> decodeJSON(std::string_view data);
};

class BackendSignedEnvelopeVerifier final {
public:
    BackendSignedEnvelopeVerifier() = delete;

    class VerificationError final : public std::exception {
    public:
        enum class Case { publicKeyMissing,
                          invalidEnvelope,
                          invalidSignature };

        static VerificationError publicKeyMissing();
        static VerificationError invalidEnvelope();
        static VerificationError invalidSignature();

        Case value() const { return value_; }
        // The case's name; the error carries no message of its own.
        const char* what() const noexcept override;
        bool operator==(const VerificationError& other) const { return value_ == other.value_; }

    private:
        explicit VerificationError(Case value) : value_(value) {}
        Case value_;
    };

    // The payload bytes when the signature holds over them. Throws VerificationError, or
    // crypto::CryptoError for a key or signature of the wrong form.
    static crypto::Bytes verifiedPayload(const BackendSignedEnvelope& envelope);
};

}  // namespace corvaline

template <>
struct std::hash<corvaline::BackendSignedEnvelopeVerifier::VerificationError> {
    std::size_t operator()(const corvaline::BackendSignedEnvelopeVerifier::VerificationError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.value()));
    }
};
