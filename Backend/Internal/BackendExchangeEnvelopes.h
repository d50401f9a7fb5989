#pragma once

// The bodies of registration and credential confirmation: the two requests, which the
// exchanges only ever write, the envelopes their answers carry, which they only ever read, and
// the classification of an answer into success or the exchange's failure. Nothing here touches
// the identity store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Network/NetworkRequest.h"

namespace corvaline::BackendExchangeEnvelopes {

// The registration body: the install's public key and device binding, unsigned.
struct RegisterRequest {
    // X9.63 uncompressed point, base64url without padding.
    std::string publicKeyX963;
    // 64 lower-case hexadecimal digits.
    std::string deviceBindingHash;
    std::string appVersion;
    int64_t schemaVersion = 1;

    bool operator==(const RegisterRequest&) const = default;

    // Compact JSON in UTF-8.
    std::string encoded() const;
};

// The confirmation body: the credentials the backend issued, sent back signed.
struct CredentialConfirmationRequest {
    std::string installId;
    std::string installToken;
    int64_t requestedCount = 0;
    std::string appVersion;
    int64_t schemaVersion = 1;

    bool operator==(const CredentialConfirmationRequest&) const = default;

    // Compact JSON in UTF-8.
    std::string encoded() const;
};

// The registration answer's body. Members not listed are ignored.
struct RegisterEnvelope {
    struct Install {
        std::string installId;
        std::string installToken;

        bool operator==(const Install&) const = default;
    };

    bool ok = false;
    // Absent when the body has none or null.
    std::optional<Install> install{};
    std::optional<std::string> error{};

    bool operator==(const RegisterEnvelope&) const = default;

    // Nullopt for a body not in this shape: not a JSON object, "ok" missing or not a
    // Boolean, a member of the wrong type, an install without both of its texts.
    static std::optional<RegisterEnvelope> decode(std::string_view body);
};

// The confirmation answer's body.
struct CredentialConfirmationEnvelope {
    bool ok = false;
    std::optional<std::string> error{};

    bool operator==(const CredentialConfirmationEnvelope&) const = default;

    // Nullopt for a body not in this shape, as above.
    static std::optional<CredentialConfirmationEnvelope> decode(std::string_view body);
};

// The install a registration answer carries when it accepts: a 2xx status and an envelope
// whose "ok" is true with an install. Otherwise throws BackendError: invalidResponse for an
// answer that is not HTTP, else registrationFailed with the envelope's error text or
// "HTTP " and the status.
RegisterEnvelope::Install acceptedRegistration(const NetworkResponse& response);

// Returns when a confirmation answer accepts (a 2xx status, "ok" true); otherwise throws as
// above, with credentialConfirmationFailed.
void acceptConfirmation(const NetworkResponse& response);

}  // namespace corvaline::BackendExchangeEnvelopes
