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

#include <chrono>
#include <cstdint>
#include <exception>
#include <type_traits>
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
#include "Platform/Network/NetworkRequest.h"
#include "Platform/Network/NetworkTransport.h"

#include <nlohmann/json_fwd.hpp>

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
    // Registers a key with the backend: the identity with the backend's install id and token.
    using RegistrationOperation =
        std::function<Async<StoredIdentity>(StoredIdentity identity, std::string appVersion, std::string apiBaseURL)>;

    static constexpr uint64_t automaticReadTimeoutNanoseconds = 1'000'000'000;
    // Every backend exchange gives up after this long.
    static constexpr std::chrono::milliseconds backendRequestTimeout{8'000};

    // The store of the process, made on first use.
    static std::shared_ptr<BackendIdentityStore> shared();

    // The user's keychain and the process's user-initiated worker pool.
    static std::shared_ptr<BackendIdentityStore> make();
    // The same operations over another keychain and pool; without a registration operation
    // or transport, register(...) and the process's network session.
    static std::shared_ptr<BackendIdentityStore> make(std::shared_ptr<keychain::Keychain> keychain,
                                                      std::shared_ptr<WorkerPool> workers,
                                                      std::optional<RegistrationOperation> registrationOperation = {},
                                                      std::shared_ptr<NetworkTransport> credentialConfirmationTransport = {});
    // Operations from the caller. Without a creator, an item is created by reading it
    // (alreadyExists when found) and else saving it; without a registration operation or
    // transport, as above.
    static std::shared_ptr<BackendIdentityStore> makeAuthenticationAware(
        IdentityLoader authenticationAwareIdentityLoader, IdentitySaver authenticationAwareIdentitySaver,
        std::optional<RegistrationOperation> registrationOperation, std::optional<IdentityCreator> identityCreator,
        std::shared_ptr<NetworkTransport> credentialConfirmationTransport, double interactiveMutationAuthorizationLifetime,
        std::shared_ptr<WorkerPool> workers = WorkerPool::userInitiated());
    // As above, for a loader and saver that take no authentication-UI setting.
    static std::shared_ptr<BackendIdentityStore> make(PlainIdentityLoader identityLoader, PlainIdentitySaver identitySaver,
                                                      std::optional<RegistrationOperation> registrationOperation,
                                                      std::optional<IdentityCreator> identityCreator,
                                                      std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
                                                      double interactiveMutationAuthorizationLifetime,
                                                      std::shared_ptr<WorkerPool> workers = WorkerPool::userInitiated());

    // Loads or creates the account's identity for its side effects only (a cached
    // identity, a created item, remembered failures).
    Async<void> prepareAutomaticIdentityAccess(std::optional<std::string> apiBaseURL, uint64_t timeoutNanoseconds);

    // The public identity; none while it is not registered. A first call on a machine
    // without the item leaves a fresh, unregistered identity in the keychain.
    Async<std::optional<BackendInstallIdentity>> currentIdentity();
    Async<std::optional<BackendInstallIdentity>> currentIdentity(std::string apiBaseURL);

    // With the user present (model recovery): reads the account's item allowing
    // authentication UI, replaces a missing or corrupt item, writes it back, and grants
    // 60 s in which an unregistered identity may be used, registered and reset.
    Async<void> authorizeIdentityAccess(std::string apiBaseURL);

    // A signed POST of `body` as JSON to the API base URL plus `endpoint`, registering and
    // confirming the identity first when needed; it carries the JSON content and accept fields.
    Async<NetworkRequest> signedJSONRequest(std::string endpoint, nlohmann::json body, std::string appVersion);
    Async<NetworkRequest> signedJSONRequest(std::string endpoint, nlohmann::json body, std::string appVersion,
                                            std::string apiBaseURL);
    // The same with any method and optional body bytes, and without the JSON fields.
    Async<NetworkRequest> signedRequest(std::string endpoint, std::string method, std::optional<std::string> body,
                                        std::string appVersion);
    Async<NetworkRequest> signedRequest(std::string endpoint, std::string method, std::optional<std::string> body,
                                        std::string appVersion, std::string apiBaseURL);
    // Signs a request the caller built; `body`, when given, is what the signature digests.
    Async<NetworkRequest> sign(NetworkRequest request, std::optional<std::string> body);
    Async<NetworkRequest> sign(NetworkRequest request, std::optional<std::string> body, std::string apiBaseURL);

    // The registered and confirmed public identity, registering and confirming as needed.
    Async<BackendInstallIdentity> ensureRegistered(std::string appVersion);
    Async<BackendInstallIdentity> ensureRegistered(std::string appVersion, std::string apiBaseURL);
    // Forgets the registration and keeps the key; the backend is not told.
    Async<void> resetRegisteredIdentity();
    Async<void> resetRegisteredIdentity(std::string apiBaseURL);
    // Registers the same key again after the backend stopped accepting the stored credentials.
    Async<BackendInstallIdentity> repairRegisteredIdentity(std::string appVersion, std::string apiBaseURL);

    // The unsigned registration exchange; touches no store state.
    static Async<StoredIdentity> register_(StoredIdentity identity, std::string appVersion, std::string apiBaseURL);
    // The transport registration sends through: the process's network session unless replaced
    // (nullptr restores it).
    static std::shared_ptr<NetworkTransport> registrationSession();
    static void replaceRegistrationSession(std::shared_ptr<NetworkTransport> session);
    // Where deviceBindingHash() takes the platform UUID from: this machine's unless replaced
    // (an empty function restores it).
    using PlatformUUIDSource = std::function<std::optional<std::string>()>;
    static void replacePlatformUUIDSource(PlatformUUIDSource source);

    // "CFBundleShortVersionString", a space and "CFBundleVersion", of those present.
    static std::string appVersionString();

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
    // hexadecimal. Throws BackendError::deviceBindingUnavailable, also when the machine has no
    // platform UUID.
    static std::string deviceBindingHash();
    static std::string deviceBindingHash(const std::optional<std::string>& platformUUID);

    BackendIdentityStore(IdentityLoader loader, IdentitySaver saver, RegistrationOperation registrationOperation,
                         IdentityCreator creator, std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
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
    struct InteractiveAuthorization {
        crypto::UUID id;
        Task<StoredIdentity> task;
    };
    struct Registration {
        crypto::UUID id;
        std::string privateKeyRaw;
        Task<StoredIdentity> task;
    };

    // Runs `body` under the account's mutation lock, released whatever the outcome.
    template <class T>
    Async<T> underMutationLock(std::string account, std::function<Async<T>()> body);

    Async<void> authorizeIdentityAccessWhileMutationLocked(std::string account);
    static Async<StoredIdentity> performInteractiveIdentityAuthorization(std::string account,
                                                                         std::optional<StoredIdentity> cachedIdentity,
                                                                         IdentityLoader loader, IdentitySaver saver,
                                                                         std::shared_ptr<WorkerPool> workers);

    Async<BackendInstallIdentity> ensureRegisteredWhileMutationLocked(std::string account, std::string appVersion,
                                                                      std::string apiBaseURL);
    Async<StoredIdentity> coalescedRegistration(StoredIdentity identity, std::string account, std::string appVersion,
                                                std::string apiBaseURL);
    Async<StoredIdentity> confirmStoredIdentityWhileMutationLocked(StoredIdentity identity, std::string account,
                                                                   std::string appVersion, std::string apiBaseURL);
    Async<void> resetRegisteredIdentityWhileMutationLocked(std::string account);
    Async<BackendInstallIdentity> repairRegisteredIdentityWhileMutationLocked(std::string account, std::string appVersion,
                                                                              std::string apiBaseURL);
    Async<NetworkRequest> signWhileMutationLocked(std::string account, NetworkRequest request,
                                                  std::optional<std::string> body, std::string apiBaseURL);
    Async<NetworkRequest> signUnderMutationLock(NetworkRequest request, std::optional<std::string> body,
                                                std::string apiBaseURL);
    // Whether a registration or reset of `privateKeyRaw` may be stored; throws
    // interactionRequired when not. The answer is whether the user authorized it.
    bool checkMutationAuthorization(const std::string& account, const std::string& privateKeyRaw);
    // identitySaver on the worker pool.
    Async<void> saveIdentity(StoredIdentity identity, std::string account, bool allowsAuthenticationUI);

    static NetworkRequest signRequest(const NetworkRequest& request, const std::optional<std::string>& body,
                                      const StoredIdentity& stored);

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
    RegistrationOperation registrationOperation_;
    IdentityCreator identityCreator_;
    std::shared_ptr<NetworkTransport> credentialConfirmationTransport_;
    std::optional<CachedIdentity> cachedStoredIdentity_;
    std::optional<InteractiveMutationAuthorization> interactiveMutationAuthorization_;
    std::optional<FreshRegistrationAuthorization> noninteractiveFreshRegistrationAuthorization_;
    double interactiveMutationAuthorizationLifetime_;
    std::map<std::string, AutomaticRead> automaticIdentityReadInFlight_;
    std::map<std::string, BackendIdentityKeychainReadFailure> automaticIdentityReadFailures_;
    std::map<std::string, InteractiveAuthorization> interactiveIdentityAuthorizationInFlight_;
    std::map<std::string, Registration> registrationInFlight_;
    BackendIdentityMutationCoordinator mutationCoordinator_;
    std::shared_ptr<WorkerPool> workers_;
};

template <class T>
Async<T> BackendIdentityStore::underMutationLock(std::string account, std::function<Async<T>()> body) {
    auto keepAlive = shared_from_this();
    co_await mutationCoordinator_.acquire(account);
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await body();
        } catch (...) {
            error = std::current_exception();
        }
        mutationCoordinator_.release(account);
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await body());
        } catch (...) {
            error = std::current_exception();
        }
        mutationCoordinator_.release(account);
        if (error) std::rethrow_exception(error);
        co_return std::move(*value);
    }
}

}  // namespace corvaline
