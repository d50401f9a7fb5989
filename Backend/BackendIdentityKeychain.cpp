#include "Backend/BackendIdentityKeychain.h"

#include "Platform/Keychain/OSStatusError.h"

namespace corvaline {

namespace {

using keychain::OSStatus;
using Failure = BackendIdentityKeychainReadFailure;

std::string describe(const Failure::Value& value) {
    struct Describe {
        std::string operator()(const Failure::OsStatus& c) const {
            return "Backend identity access failed with status " + std::to_string(c.status) + ".";
        }
        std::string operator()(const Failure::InteractionNotAllowed&) const {
            return "Backend identity access is not currently allowed.";
        }
        std::string operator()(const Failure::InteractionRequired&) const {
            return "Backend identity access requires user interaction.";
        }
        std::string operator()(const Failure::TimedOut&) const { return "Backend identity access did not respond."; }
        std::string operator()(const Failure::AuthenticationFailed&) const {
            return "Backend identity authentication failed.";
        }
        std::string operator()(const Failure::UserCancelled&) const { return "Backend identity access was cancelled."; }
        std::string operator()(const Failure::CorruptData&) const { return "The protected backend identity is corrupt."; }
    };
    return std::visit(Describe{}, value);
}

}  // namespace

BackendIdentityKeychainReadFailure::BackendIdentityKeychainReadFailure(Value value)
    : value_(std::move(value)), description_(describe(value_)) {}

Failure Failure::osStatus(int32_t status) { return Failure(OsStatus{.status = status}); }
Failure Failure::interactionNotAllowed() { return Failure(InteractionNotAllowed{}); }
Failure Failure::interactionRequired() { return Failure(InteractionRequired{}); }
Failure Failure::timedOut() { return Failure(TimedOut{}); }
Failure Failure::authenticationFailed() { return Failure(AuthenticationFailed{}); }
Failure Failure::userCancelled() { return Failure(UserCancelled{}); }
Failure Failure::corruptData() { return Failure(CorruptData{}); }

Failure Failure::forStatus(OSStatus status) {
    switch (status) {
        case keychain::errSecInteractionNotAllowed: return interactionNotAllowed();
        case keychain::errSecInteractionRequired: return interactionRequired();
        case keychain::errSecAuthFailed: return authenticationFailed();
        case keychain::errSecUserCanceled: return userCancelled();
        case keychain::errSecDecode: return corruptData();
        default: return osStatus(status);
    }
}

BackendIdentityKeychainReadResult BackendIdentityKeychainReadResult::found(BackendIdentityStoreRecords::StoredIdentity identity) {
    return BackendIdentityKeychainReadResult{.value = Found{.identity = std::move(identity)}};
}
BackendIdentityKeychainReadResult BackendIdentityKeychainReadResult::failure(BackendIdentityKeychainReadFailure failure) {
    return BackendIdentityKeychainReadResult{.value = Failure{.failure = std::move(failure)}};
}
BackendIdentityKeychainReadResult BackendIdentityKeychainReadResult::itemNotFound() {
    return BackendIdentityKeychainReadResult{.value = ItemNotFound{}};
}

std::string_view name(BackendIdentityKeychainCreateResult result) {
    switch (result) {
        case BackendIdentityKeychainCreateResult::inserted: return "inserted";
        case BackendIdentityKeychainCreateResult::alreadyExists: return "alreadyExists";
    }
    return "inserted";
}

BackendIdentityKeychain::BackendIdentityKeychain(std::string account, std::shared_ptr<keychain::Keychain> keychain)
    : account_(std::move(account)), keychain_(std::move(keychain)) {}

keychain::GenericPasswordQuery BackendIdentityKeychain::baseQuery() const {
    return keychain::GenericPasswordQuery{.service = std::string(service), .account = account_, .allowsAuthenticationUI = true};
}

keychain::GenericPasswordQuery BackendIdentityKeychain::query(bool allowsAuthenticationUI) const {
    auto result = baseQuery();
    result.allowsAuthenticationUI = allowsAuthenticationUI;
    return result;
}

BackendIdentityKeychainReadResult BackendIdentityKeychain::load(bool allowsAuthenticationUI) const {
    const keychain::CopyResult copied = keychain_->copyMatching(query(allowsAuthenticationUI));
    if (copied.status == keychain::errSecSuccess) {
        if (copied.data) {
            if (auto identity = BackendIdentityStoreRecords::StoredIdentity::decodeJSON(*copied.data)) {
                return BackendIdentityKeychainReadResult::found(std::move(*identity));
            }
        }
        return BackendIdentityKeychainReadResult::failure(Failure::corruptData());
    }
    if (copied.status == keychain::errSecItemNotFound) return BackendIdentityKeychainReadResult::itemNotFound();
    return BackendIdentityKeychainReadResult::failure(Failure::forStatus(copied.status));
}

void BackendIdentityKeychain::save(const BackendIdentityStoreRecords::StoredIdentity& identity,
                                   bool allowsAuthenticationUI) const {
    const keychain::ItemAttributes attributes{.valueData = identity.encodedJSON(),
                                              .accessibility = keychain::ItemAccessibility::afterFirstUnlockThisDeviceOnly};
    const auto itemQuery = query(allowsAuthenticationUI);
    OSStatus status = keychain_->update(itemQuery, attributes);
    if (status == keychain::errSecItemNotFound) status = keychain_->add(itemQuery, attributes);
    if (status != keychain::errSecSuccess) std::rethrow_exception(writeFailure(status));
}

BackendIdentityKeychainCreateResult BackendIdentityKeychain::insertIfAbsent(
    const BackendIdentityStoreRecords::StoredIdentity& identity, bool allowsAuthenticationUI) const {
    const keychain::ItemAttributes attributes{.valueData = identity.encodedJSON(),
                                              .accessibility = keychain::ItemAccessibility::afterFirstUnlockThisDeviceOnly};
    const OSStatus status = keychain_->add(query(allowsAuthenticationUI), attributes);
    if (status == keychain::errSecSuccess) return BackendIdentityKeychainCreateResult::inserted;
    if (status == keychain::errSecDuplicateItem) return BackendIdentityKeychainCreateResult::alreadyExists;
    std::rethrow_exception(writeFailure(status));
}

std::exception_ptr BackendIdentityKeychain::writeFailure(OSStatus status) {
    if (status == keychain::errSecSuccess || status == keychain::errSecItemNotFound) {
        return std::make_exception_ptr(keychain::OSStatusError(status));
    }
    return std::make_exception_ptr(Failure::forStatus(status));
}

template class CaseVariant<
    BackendIdentityKeychainReadResult::Found, BackendIdentityKeychainReadResult::Failure,
    BackendIdentityKeychainReadResult::ItemNotFound>;

}  // namespace corvaline
