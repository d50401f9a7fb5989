#pragma once

// Where the backend is, and how state kept for one backend is told apart from
// state kept for another.
//
//     std::string account = BackendConfiguration::identityKeychainAccount(url);  // "install" or "install-1a2b…"
//
// URLs are their absolute texts. Every operation is a pure function of its arguments
// (and, for the public key, of the environment and the main bundle). Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Crypto/Bytes.h"

namespace corvaline {

class BackendConfiguration final {
public:
    BackendConfiguration() = delete;

    // The backend API base URL built into the program. There is no override.
    static const std::string& productionApiBaseURL();
    static const std::string& apiBaseURL() { return productionApiBaseURL(); }

    // The keychain account of the install identity for the production URL.
    static constexpr std::string_view productionIdentityKeychainAccount = "install";

    static std::string identityKeychainAccount(std::string_view apiBaseURL);
    static std::string scopedKeychainAccount(std::string_view baseAccount, std::string_view apiBaseURL);
    static std::string scopedLocalStorageKey(std::string_view baseKey, std::string_view apiBaseURL);

    // The backend's signing public key, from "CORVALINE_BACKEND_PUBLIC_KEY_BASE64" when that is
    // set (even to nothing), else from the main bundle's "CorvalineBackendPublicKeyBase64".
    // Read anew on every call.
    static std::optional<crypto::Bytes> backendSigningPublicKeyData();

    // The base name, or the base name, "-" and 16 hexadecimal digits of the normalized URL's digest.
    static std::string scopedStorageName(std::string_view baseName, std::string_view apiBaseURL);
    // Lower-case scheme and host, no query or fragment, the path without leading and trailing "/"
    // behind one "/". A text that does not split into URL components is returned unchanged.
    static std::string normalizedIdentityAPIBaseURL(std::string_view url);
};

}  // namespace corvaline
