#pragma once

// The install identity as handed to callers of the identity store: the backend's
// identifier and token for this install, and the public half of its signing key.

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

struct BackendInstallIdentity {
    std::string installId;
    std::string installToken;
    // The uncompressed X9.63 point (65 bytes), URL-safe Base64 without padding.
    std::string publicKeyX963;

    bool operator==(const BackendInstallIdentity&) const = default;

    // The install id parses as a UUID and the token has more than 42 characters.
    bool isRegistered() const;

    // JSON under "installId", "installToken" and "publicKeyX963".
    std::string encodedJSON() const;
    static std::optional<BackendInstallIdentity> decodeJSON(std::string_view data);
};

}  // namespace corvaline
