#pragma once

// The one owner of the install identity in the process.
//
//     auto store = BackendIdentityStore::shared();
//     std::optional<BackendInstallIdentity> identity = co_await store->currentIdentity();
//
// A serialized object: its operations are coroutines on the main executor, one touching
// its state at a time, and an operation that waits (for an account's lock, for a keychain
// call) lets the others run meanwhile. Keychain calls never run on the main thread: each
// goes to a worker pool. Reads that must not involve the user are bounded in time, and
// their failures are remembered so that a hanging or refusing keychain is asked once.
// Operations on one account's identity run under that account's first-in-first-out lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Backend/BackendIdentityKeychain.h"
#include "Backend/BackendIdentityMutationCoordinator.h"
#include "Backend/BackendIdentityStoreRecords.h"
#include "Backend/BackendInstallIdentity.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Crypto/Bytes.h"
#include "Platform/Crypto/UUID.h"
#include "Platform/Keychain/Keychain.h"

namespace corvaline {

struct BackendIdentityStoreTestAccess;

class BackendIdentityStore final : public std::enable_shared_from_this<BackendIdentityStore> {
public:
    using StoredIdentity = BackendIdentityStoreRecords::StoredIdentity;
    using FreshRegistrationAuthorization = BackendIdentityStoreRecords::FreshRegistrationAuthorization;
    using BackendError = BackendIdentityStoreRecords::BackendError;

    // Blocking keychain operations, called on a worker thread.
    using IdentityLoader = std::function<BackendIdentityKeychainReadResult(const std::string& account,
                                                                           bool allowsAuthenticationUI)>;
    using IdentitySaver = std::function<void(const StoredIdentity& identity, const std::string& account,
                                             bool allowsAuthenticationUI)>;
    using IdentityCreator = std::function<BackendIdentityKeychainCreateResult(
        const StoredIdentity& identity, const std::string& account, bool allowsAuthenticationUI)>;
    using PlainIdentityLoader = std::function<BackendIdentityKeychainReadResult(const std::string& account)>;
    using PlainIdentitySaver = std::function<void(const StoredIdentity& identity, const std::string& account)>;

    static constexpr uint64_t automaticReadTimeoutNanoseconds = 1'000'000'000;

    // The store of the process, made on first use.
    static std::shared_ptr<BackendIdentityStore> shared();

    // The user's keychain and the process's user-initiated worker pool.
    static std::shared_ptr<BackendIdentityStore> make();
    // The same operations over another keychain and pool.
    static std::shared_ptr<BackendIdentityStore> make(std::shared_ptr<keychain::Keychain> keychain,
                                                      std::shared_ptr<WorkerPool> workers);
    // Operations from the caller. Without a creator, an item is created by reading it
    // (alreadyExists when found) and else saving it.
    static std::shared_ptr<BackendIdentityStore> makeAuthenticationAware(
        IdentityLoader authenticationAwareIdentityLoader, IdentitySaver authenticationAwareIdentitySaver,
        std::optional<IdentityCreator> identityCreator, double interactiveMutationAuthorizationLifetime,
        std::shared_ptr<WorkerPool> workers = WorkerPool::userInitiated());
    // As above, for a loader and saver that take no authentication-UI setting.
    static std::shared_ptr<BackendIdentityStore> make(PlainIdentityLoader identityLoader, PlainIdentitySaver identitySaver,
                                                      std::optional<IdentityCreator> identityCreator,
                                                      double interactiveMutationAuthorizationLifetime,
                                                      std::shared_ptr<WorkerPool> workers = WorkerPool::userInitiated());

    // Loads or creates the account's identity for its side effects only (a cached
    // identity, a created item, remembered failures).
    Async<void> prepareAutomaticIdentityAccess(std::optional<std::string> apiBaseURL, uint64_t timeoutNanoseconds);

    // The public identity; none while it is not registered. A first call on a machine
    // without the item leaves a fresh, unregistered identity in the keychain.
    Async<std::optional<BackendInstallIdentity>> currentIdentity();
    Async<std::optional<BackendInstallIdentity>> currentIdentity(std::string apiBaseURL);

    // The install id parses as a UUID and the token has more than 42 characters.
    static bool isRegistered(const StoredIdentity& identity);

    // The key bytes of a privateKeyRaw text (URL-safe Base64, or standard Base64).
    static std::optional<crypto::Bytes> decodePrivateKeyRaw(std::string_view privateKeyRaw);
    static bool hasUsablePrivateKey(const StoredIdentity& identity);
    // A new compact-representable key, no install id or token.
    static StoredIdentity freshIdentity();
    // Throws BackendError::invalidStoredIdentity for an undecodable key text, crypto::CryptoError
    // for bytes that are not a P-256 key.
    static BackendInstallIdentity derivedInstallIdentity(const StoredIdentity& identity);

    // SHA-256 of the device-binding namespace, ":" and the platform UUID, in lower-case
    // hexadecimal. Throws BackendError::deviceBindingUnavailable.
    static std::string deviceBindingHash();
    static std::string deviceBindingHash(const std::optional<std::string>& platformUUID);

    BackendIdentityStore(IdentityLoader loader, IdentitySaver saver, IdentityCreator creator,
                         double interactiveMutationAuthorizationLifetime, std::shared_ptr<WorkerPool> workers);

private:
    friend struct BackendIdentityStoreTestAccess;

    struct CachedIdentity {
        std::string account;
        StoredIdentity identity;
    };
    struct InteractiveMutationAuthorization {
        std::string account;
        Date expiresAt;
    };
    struct AutomaticRead {
        crypto::UUID id;
        Task<BackendIdentityKeychainReadResult> task;
    };

    // Under the account's lock, around load-or-create.
    Async<StoredIdentity> lockedLoadOrCreate(std::string account, uint64_t timeoutNanoseconds);
    Async<StoredIdentity> loadOrCreateStoredIdentityWhileMutationLocked(std::string account, uint64_t timeoutNanoseconds);
    // Steps A1 to A5 on the cached identity of the account.
    StoredIdentity useCachedIdentity(const std::string& account, const StoredIdentity& cached);
    Async<BackendIdentityKeychainReadResult> automaticIdentityRead(std::string account, uint64_t timeoutNanoseconds);
    static Async<BackendIdentityKeychainReadResult> boundedAutomaticIdentityRead(std::string account,
                                                                                 uint64_t timeoutNanoseconds,
                                                                                 IdentityLoader loader,
                                                                                 std::shared_ptr<WorkerPool> workers);
    bool hasInteractiveMutationAuthorization(const std::string& account);
    void rememberUnlessOsStatus(const std::string& account, const BackendIdentityKeychainReadFailure& failure);
    std::optional<StoredIdentity> cachedIdentityFor(const std::string& account) const;

    IdentityLoader identityLoader_;
    IdentitySaver identitySaver_;
    IdentityCreator identityCreator_;
    std::optional<CachedIdentity> cachedStoredIdentity_;
    std::optional<InteractiveMutationAuthorization> interactiveMutationAuthorization_;
    std::optional<FreshRegistrationAuthorization> noninteractiveFreshRegistrationAuthorization_;
    double interactiveMutationAuthorizationLifetime_;
    std::map<std::string, AutomaticRead> automaticIdentityReadInFlight_;
    std::map<std::string, BackendIdentityKeychainReadFailure> automaticIdentityReadFailures_;
    BackendIdentityMutationCoordinator mutationCoordinator_;
    std::shared_ptr<WorkerPool> workers_;
};

} // namespace corvaline
