#pragma once

// Records of the identity store, declared apart so that the keychain layer can use
// them; the store names them BackendIdentityStore::StoredIdentity and so on.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline::BackendIdentityStoreRecords {

// The content of the identity's keychain item. `privateKeyRaw` and `installToken` are
// secrets: they live only in the item and are never logged, shown or put in an error.
struct StoredIdentity {
    std::string installId;
    std::string installToken;
    // The P-256 private key's 32-byte raw representation, URL-safe Base64 without padding.
    std::string privateKeyRaw;
    std::optional<bool> requiresServerConfirmation;

    bool operator==(const StoredIdentity&) const = default;

    // One JSON object; "requiresServerConfirmation" only when present. Throws
    // BackendIdentityEncodingError for a text that JSON cannot carry.
    std::string encodedJSON() const;
    // Nullopt unless `data` is a JSON object with the three texts (and, if present, a Boolean).
    static std::optional<StoredIdentity> decodeJSON(std::string_view data);
};

// The store inserted a fresh identity for `account` itself; that key may be registered
// without asking the user.
struct FreshRegistrationAuthorization {
    std::string account;
    std::string privateKeyRaw;

    bool operator==(const FreshRegistrationAuthorization&) const = default;
};

// The error of the identity operations, with its fixed messages.
class BackendError final : public std::exception {
public:
    struct RegistrationFailed {
        std::string reason;
        bool operator==(const RegistrationFailed&) const = default;
    };
    struct CredentialConfirmationFailed {
        std::string reason;
        bool operator==(const CredentialConfirmationFailed&) const = default;
    };
    struct InvalidStoredIdentity {
        bool operator==(const InvalidStoredIdentity&) const = default;
    };
    struct DeviceBindingUnavailable {
        bool operator==(const DeviceBindingUnavailable&) const = default;
    };
    struct CredentialConfirmationRequired {
        bool operator==(const CredentialConfirmationRequired&) const = default;
    };
    struct InvalidResponse {
        bool operator==(const InvalidResponse&) const = default;
    };
    struct SigningFailed {
        bool operator==(const SigningFailed&) const = default;
    };
    using Value = std::variant<RegistrationFailed, CredentialConfirmationFailed, InvalidStoredIdentity,
                               DeviceBindingUnavailable, CredentialConfirmationRequired, InvalidResponse, SigningFailed>;

    static BackendError registrationFailed(std::string reason);
    static BackendError credentialConfirmationFailed(std::string reason);
    static BackendError invalidStoredIdentity();
    static BackendError deviceBindingUnavailable();
    static BackendError credentialConfirmationRequired();
    static BackendError invalidResponse();
    static BackendError signingFailed();

    const Value& value() const { return value_; }
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value_); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value_); }

    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const BackendError& other) const { return value_ == other.value_; }

private:
    explicit BackendError(Value value);
    Value value_;
    std::string description_;
};

// A record could not be written as JSON. Says nothing about the record's content.
class BackendIdentityEncodingError final : public std::exception {
public:
    const char* what() const noexcept override { return "The backend install identity could not be encoded."; }
};

}  // namespace corvaline::BackendIdentityStoreRecords
