#pragma once

// The install identity's keychain item: one generic-password item of service
// "com.corvaline.backend.identity" per account, holding the StoredIdentity as JSON.
//
//     BackendIdentityKeychain item(account);
//     BackendIdentityKeychainReadResult read = item.load(false);   // never prompts
//
// Every operation is a blocking keychain call. A read never throws: its failures are values.

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "Backend/BackendIdentityStoreRecords.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Keychain/Keychain.h"

namespace corvaline {

// Why the identity could not be read (or, for interactionRequired, may not be used without the user).
class BackendIdentityKeychainReadFailure final : public std::exception {
public:
    struct OsStatus {
        int32_t status;
        bool operator==(const OsStatus&) const = default;
    };
    struct InteractionNotAllowed {
        bool operator==(const InteractionNotAllowed&) const = default;
    };
    struct InteractionRequired {
        bool operator==(const InteractionRequired&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    struct AuthenticationFailed {
        bool operator==(const AuthenticationFailed&) const = default;
    };
    struct UserCancelled {
        bool operator==(const UserCancelled&) const = default;
    };
    struct CorruptData {
        bool operator==(const CorruptData&) const = default;
    };
    using Value = std::variant<OsStatus, InteractionNotAllowed, InteractionRequired, TimedOut, AuthenticationFailed,
                               UserCancelled, CorruptData>;

    static BackendIdentityKeychainReadFailure osStatus(int32_t status);
    static BackendIdentityKeychainReadFailure interactionNotAllowed();
    static BackendIdentityKeychainReadFailure interactionRequired();
    static BackendIdentityKeychainReadFailure timedOut();
    static BackendIdentityKeychainReadFailure authenticationFailed();
    static BackendIdentityKeychainReadFailure userCancelled();
    static BackendIdentityKeychainReadFailure corruptData();
    // The case a keychain status maps to: the listed ones, else osStatus.
    static BackendIdentityKeychainReadFailure forStatus(keychain::OSStatus status);

    const Value& value() const { return value_; }
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value_); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value_); }

    bool requiresUserAuthorization() const { return !is<OsStatus>(); }
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const BackendIdentityKeychainReadFailure& other) const { return value_ == other.value_; }

private:
    explicit BackendIdentityKeychainReadFailure(Value value);
    Value value_;
    std::string description_;
};

struct BackendIdentityKeychainReadResult {
    struct Found {
        BackendIdentityStoreRecords::StoredIdentity identity;
        bool operator==(const Found&) const = default;
    };
    struct Failure {
        BackendIdentityKeychainReadFailure failure;
        bool operator==(const Failure&) const = default;
    };
    struct ItemNotFound {
        bool operator==(const ItemNotFound&) const = default;
    };
    CaseVariant<Found, Failure, ItemNotFound> value;

    static BackendIdentityKeychainReadResult found(BackendIdentityStoreRecords::StoredIdentity identity);
    static BackendIdentityKeychainReadResult failure(BackendIdentityKeychainReadFailure failure);
    static BackendIdentityKeychainReadResult itemNotFound();

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const BackendIdentityKeychainReadResult&) const = default;
};
extern template class CaseVariant<
    BackendIdentityKeychainReadResult::Found, BackendIdentityKeychainReadResult::Failure,
    BackendIdentityKeychainReadResult::ItemNotFound>;

enum class BackendIdentityKeychainCreateResult { inserted,
                                                 alreadyExists };
std::string_view name(BackendIdentityKeychainCreateResult result);

class BackendIdentityKeychain final {
public:
    static constexpr std::string_view service = "com.corvaline.backend.identity";

    // Bound to `account` in `keychain` (the user's keychain by default).
    explicit BackendIdentityKeychain(std::string account,
                                     std::shared_ptr<keychain::Keychain> keychain = keychain::defaultKeychain());

    const std::string& account() const { return account_; }

    // The query that names the item; authentication UI allowed.
    keychain::GenericPasswordQuery baseQuery() const;
    // The base query, or with `allowsAuthenticationUI` false one that fails instead of prompting.
    keychain::GenericPasswordQuery query(bool allowsAuthenticationUI) const;

    BackendIdentityKeychainReadResult load(bool allowsAuthenticationUI) const;
    // Replaces the item's data (adding the item when there is none), accessible after first
    // unlock on this device only. Throws writeFailure(status) or BackendIdentityEncodingError.
    void save(const BackendIdentityStoreRecords::StoredIdentity& identity, bool allowsAuthenticationUI) const;
    // Adds the item unless one exists, which is left untouched. Throws as save does.
    BackendIdentityKeychainCreateResult insertIfAbsent(const BackendIdentityStoreRecords::StoredIdentity& identity,
                                                       bool allowsAuthenticationUI) const;

    // The error of a failed write: a generic status error (keychain::OSStatusError) for 0 and
    // errSecItemNotFound, else the read failure the status maps to.
    static std::exception_ptr writeFailure(keychain::OSStatus status);

private:
    std::string account_;
    std::shared_ptr<keychain::Keychain> keychain_;
};

}  // namespace corvaline
