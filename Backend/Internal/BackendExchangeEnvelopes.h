#pragma once

// The backend's answers to registration and credential confirmation: the envelopes their
// bodies carry and the classification of an answer into success or the exchange's failure.
// Both exchanges only ever read these; nothing here touches the identity store.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Network/NetworkRequest.h"

namespace corvaline::BackendExchangeEnvelopes {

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

} // namespace corvaline::BackendExchangeEnvelopes
