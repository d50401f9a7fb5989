#include "Backend/BackendIdentityStore.h"

#include <exception>

#include "Backend/BackendBase64.h"
#include "Backend/BackendBlockingCall.h"
#include "Backend/BackendConfiguration.h"
#include "Backend/BackendIdentityAccessResolver.h"
#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Crypto/P256.h"
#include "Platform/Crypto/PlatformUUID.h"
#include "Platform/Crypto/SHA256.h"
#include "Platform/Network/NetworkSession.h"

namespace corvaline {

namespace {

// Mixed into every device-binding hash; the backend expects exactly this text.
constexpr std::string_view deviceBindingNamespace = "corvaline-anonymous-device-binding-proof-v1";
static_assert(deviceBindingNamespace.size() == 43);

}  // namespace

BackendIdentityStore::BackendIdentityStore(IdentityLoader loader, IdentitySaver saver,
                                           RegistrationOperation registrationOperation, IdentityCreator creator,
                                           std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
                                           double interactiveMutationAuthorizationLifetime,
                                           std::shared_ptr<WorkerPool> workers)
    : identityLoader_(std::move(loader)),
      identitySaver_(std::move(saver)),
      registrationOperation_(registrationOperation ? std::move(registrationOperation) : RegistrationOperation(&register_)),
      identityCreator_(std::move(creator)),
      credentialConfirmationTransport_(credentialConfirmationTransport ? std::move(credentialConfirmationTransport)
                                                                       : std::shared_ptr<NetworkTransport>(
                                                                             NetworkSession::shared())),
      interactiveMutationAuthorizationLifetime_(interactiveMutationAuthorizationLifetime),
      workers_(std::move(workers)) {}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::shared() {
    static const std::shared_ptr<BackendIdentityStore> store = make();
    return store;
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::make() {
    return make(keychain::defaultKeychain(), WorkerPool::userInitiated());
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::make(
    std::shared_ptr<keychain::Keychain> keychain, std::shared_ptr<WorkerPool> workers,
    std::optional<RegistrationOperation> registrationOperation,
    std::shared_ptr<NetworkTransport> credentialConfirmationTransport) {
    IdentityLoader loader = [keychain](const std::string& account, bool allowsAuthenticationUI) {
        return BackendIdentityKeychain(account, keychain).load(allowsAuthenticationUI);
    };
    IdentitySaver saver = [keychain](const StoredIdentity& identity, const std::string& account,
                                     bool allowsAuthenticationUI) {
        BackendIdentityKeychain(account, keychain).save(identity, allowsAuthenticationUI);
    };
    IdentityCreator creator = [keychain](const StoredIdentity& identity, const std::string& account,
                                         bool allowsAuthenticationUI) {
        return BackendIdentityKeychain(account, keychain).insertIfAbsent(identity, allowsAuthenticationUI);
    };
    return std::make_shared<BackendIdentityStore>(std::move(loader), std::move(saver),
                                                  std::move(registrationOperation).value_or(nullptr), std::move(creator),
                                                  std::move(credentialConfirmationTransport), 60.0, std::move(workers));
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::makeAuthenticationAware(
    IdentityLoader loader, IdentitySaver saver, std::optional<RegistrationOperation> registrationOperation,
    std::optional<IdentityCreator> creator, std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
    double lifetime, std::shared_ptr<WorkerPool> workers) {
    IdentityCreator effectiveCreator;
    if (creator) {
        effectiveCreator = std::move(*creator);
    } else {
        effectiveCreator = [loader, saver](const StoredIdentity& identity, const std::string& account,
                                           bool allowsAuthenticationUI) {
            if (!loader(account, allowsAuthenticationUI).is<BackendIdentityKeychainReadResult::ItemNotFound>()) {
                return BackendIdentityKeychainCreateResult::alreadyExists;
            }
            saver(identity, account, allowsAuthenticationUI);
            return BackendIdentityKeychainCreateResult::inserted;
        };
    }
    return std::make_shared<BackendIdentityStore>(std::move(loader), std::move(saver),
                                                  std::move(registrationOperation).value_or(nullptr),
                                                  std::move(effectiveCreator), std::move(credentialConfirmationTransport),
                                                  lifetime, std::move(workers));
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::make(
    PlainIdentityLoader loader, PlainIdentitySaver saver, std::optional<RegistrationOperation> registrationOperation,
    std::optional<IdentityCreator> creator, std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
    double lifetime, std::shared_ptr<WorkerPool> workers) {
    IdentityLoader awareLoader = [loader = std::move(loader)](const std::string& account, bool) { return loader(account); };
    IdentitySaver awareSaver = [saver = std::move(saver)](const StoredIdentity& identity, const std::string& account,
                                                          bool) { saver(identity, account); };
    return makeAuthenticationAware(std::move(awareLoader), std::move(awareSaver), std::move(registrationOperation),
                                   std::move(creator), std::move(credentialConfirmationTransport), lifetime,
                                   std::move(workers));
}

bool BackendIdentityStore::isRegistered(const StoredIdentity& identity) {
    return crypto::UUID::parse(identity.installId).has_value() && identity.installToken.size() > 42;
}

std::optional<crypto::Bytes> BackendIdentityStore::decodePrivateKeyRaw(std::string_view privateKeyRaw) {
    return decodeBase64URLOrStandard(privateKeyRaw);
}

bool BackendIdentityStore::hasUsablePrivateKey(const StoredIdentity& identity) {
    auto bytes = decodePrivateKeyRaw(identity.privateKeyRaw);
    if (!bytes) return false;
    try {
        (void)crypto::P256SigningKey::fromRawRepresentation(*bytes);
        return true;
    } catch (const crypto::CryptoError&) {
        return false;
    }
}

BackendIdentityStore::StoredIdentity BackendIdentityStore::freshIdentity() {
    const auto key = crypto::P256SigningKey::generateCompactRepresentable();
    return StoredIdentity{.installId = {},
                          .installToken = {},
                          .privateKeyRaw = base64URLEncodedWithoutPadding(key.rawRepresentation()),
                          .requiresServerConfirmation = std::nullopt};
}

BackendInstallIdentity BackendIdentityStore::derivedInstallIdentity(const StoredIdentity& identity) {
    auto bytes = decodePrivateKeyRaw(identity.privateKeyRaw);
    if (!bytes) throw BackendError::invalidStoredIdentity();
    const auto key = crypto::P256SigningKey::fromRawRepresentation(*bytes);
    return BackendInstallIdentity{.installId = identity.installId,
                                  .installToken = identity.installToken,
                                  .publicKeyX963 = base64URLEncodedWithoutPadding(key.publicKey().x963Representation())};
}

namespace {

struct ReplacedPlatformUUIDSource {
    Mutex mutex;
    BackendIdentityStore::PlatformUUIDSource source GUARDED_BY(mutex);
};

ReplacedPlatformUUIDSource& replacedPlatformUUIDSource() {
    static ReplacedPlatformUUIDSource replaced;
    return replaced;
}

}  // namespace

void BackendIdentityStore::replacePlatformUUIDSource(PlatformUUIDSource source) {
    auto& replaced = replacedPlatformUUIDSource();
    MutexLock lock(replaced.mutex);
    replaced.source = std::move(source);
}

std::string BackendIdentityStore::deviceBindingHash() {
    PlatformUUIDSource source;
    {
        auto& replaced = replacedPlatformUUIDSource();
        MutexLock lock(replaced.mutex);
        source = replaced.source;
    }
    return deviceBindingHash(source ? source() : crypto::platformUUID());
}

std::string BackendIdentityStore::deviceBindingHash(const std::optional<std::string>& platformUUID) {
    if (!platformUUID) throw BackendError::deviceBindingUnavailable();
    const std::string normalized = text::lowercased(text::trimmingWhiteSpaceAndNewlines(*platformUUID));
    if (!crypto::UUID::parse(normalized)) throw BackendError::deviceBindingUnavailable();
    const std::string input = std::string(deviceBindingNamespace) + ":" + normalized;
    return crypto::hexString(crypto::SHA256::hash(input));
}

}  // namespace corvaline

// The automatic (non-interactive) identity read: bounded in time, shared while in
// flight, and remembered when it fails.

namespace corvaline {

Async<BackendIdentityKeychainReadResult> BackendIdentityStore::automaticIdentityRead(std::string account,
                                                                                     uint64_t timeoutNanoseconds) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (auto remembered = automaticIdentityReadFailures_.find(account); remembered != automaticIdentityReadFailures_.end()) {
        throw remembered->second;
    }

    std::optional<AutomaticRead> read;
    if (auto inFlight = automaticIdentityReadInFlight_.find(account); inFlight != automaticIdentityReadInFlight_.end()) {
        read.emplace(inFlight->second);
    } else {
        // A task of its own: the caller's cancellation does not reach the read.
        auto body = [account, timeoutNanoseconds, loader = identityLoader_,
                     workers = workers_]() -> Async<BackendIdentityKeychainReadResult> {
            if (isCurrentTaskCancelled()) throw CancellationError();
            co_return co_await boundedAutomaticIdentityRead(account, timeoutNanoseconds, loader, workers);
        };
        read.emplace(AutomaticRead{.id = crypto::UUID::random(),
                                   .task = Task<BackendIdentityKeychainReadResult>::start(std::move(body))});
        automaticIdentityReadInFlight_.insert_or_assign(account, *read);
    }

    std::optional<BackendIdentityKeychainReadResult> result;
    std::exception_ptr error;
    try {
        result.emplace(co_await read->task.value());
    } catch (...) {
        error = std::current_exception();
    }

    bool removedEntry = false;
    if (auto inFlight = automaticIdentityReadInFlight_.find(account);
        inFlight != automaticIdentityReadInFlight_.end() && inFlight->second.id == read->id) {
        automaticIdentityReadInFlight_.erase(inFlight);
        removedEntry = true;
    }
    if (result) co_return std::move(*result);

    if (removedEntry) {
        try {
            std::rethrow_exception(error);
        } catch (const BackendIdentityKeychainReadFailure& failure) {
            if (!failure.is<BackendIdentityKeychainReadFailure::OsStatus>()) {
                automaticIdentityReadFailures_.insert_or_assign(account, failure);
            }
        } catch (...) {
            // Cancellation and other errors are not remembered.
        }
    }
    if (auto cached = cachedIdentityFor(account)) co_return BackendIdentityKeychainReadResult::found(std::move(*cached));
    std::rethrow_exception(error);
}

Async<BackendIdentityKeychainReadResult> BackendIdentityStore::boundedAutomaticIdentityRead(
    std::string account, uint64_t timeoutNanoseconds, IdentityLoader loader, std::shared_ptr<WorkerPool> workers) {
    if (isCurrentTaskCancelled()) throw CancellationError();
    std::function<BackendIdentityKeychainReadResult()> call = [loader, account] { return loader(account, false); };
    co_return co_await backend_detail::raceBlockingCall(workers, timeoutNanoseconds, call);
}

std::optional<BackendIdentityStore::StoredIdentity> BackendIdentityStore::cachedIdentityFor(
    const std::string& account) const {
    if (cachedStoredIdentity_ && cachedStoredIdentity_->account == account) return cachedStoredIdentity_->identity;
    return std::nullopt;
}

void BackendIdentityStore::rememberUnlessOsStatus(const std::string& account,
                                                  const BackendIdentityKeychainReadFailure& failure) {
    if (failure.is<BackendIdentityKeychainReadFailure::OsStatus>()) return;
    automaticIdentityReadFailures_.insert_or_assign(account, failure);
}

}  // namespace corvaline

// The one operation that may involve the user: read and write the identity's item with
// authentication UI allowed, and grant a short window for unregistered identities.

namespace corvaline {

Async<void> BackendIdentityStore::authorizeIdentityAccess(std::string apiBaseURL) {
    const std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    std::function<Async<void>()> body = [this, account] { return authorizeIdentityAccessWhileMutationLocked(account); };
    co_await underMutationLock<void>(account, body);
}

Async<void> BackendIdentityStore::authorizeIdentityAccessWhileMutationLocked(std::string account) {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::optional<InteractiveAuthorization> entry;
    if (auto found = interactiveIdentityAuthorizationInFlight_.find(account);
        found != interactiveIdentityAuthorizationInFlight_.end()) {
        entry.emplace(found->second);
    } else {
        std::optional<StoredIdentity> cached = cachedIdentityFor(account);
        if (cached && !hasUsablePrivateKey(*cached)) cached.reset();
        // A task of its own: the user's answer is not lost when the caller is cancelled.
        auto body = [account, cached, loader = identityLoader_, saver = identitySaver_,
                     workers = workers_]() -> Async<StoredIdentity> {
            if (isCurrentTaskCancelled()) throw CancellationError();
            co_return co_await performInteractiveIdentityAuthorization(account, cached, loader, saver, workers);
        };
        entry.emplace(InteractiveAuthorization{.id = crypto::UUID::random(),
                                               .task = Task<StoredIdentity>::start(std::move(body))});
        interactiveIdentityAuthorizationInFlight_.insert_or_assign(account, *entry);
    }

    std::optional<StoredIdentity> identity;
    std::exception_ptr error;
    try {
        identity.emplace(co_await entry->task.value());
    } catch (...) {
        error = std::current_exception();
    }
    if (auto found = interactiveIdentityAuthorizationInFlight_.find(account);
        found != interactiveIdentityAuthorizationInFlight_.end() && found->second.id == entry->id) {
        interactiveIdentityAuthorizationInFlight_.erase(found);
    }
    if (error) std::rethrow_exception(error);

    cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = *identity};
    noninteractiveFreshRegistrationAuthorization_.reset();
    interactiveMutationAuthorization_ = InteractiveMutationAuthorization{
        .account = account, .expiresAt = Clock::now().addingTimeInterval(interactiveMutationAuthorizationLifetime_)};
    automaticIdentityReadFailures_.erase(account);
    if (auto read = automaticIdentityReadInFlight_.find(account); read != automaticIdentityReadInFlight_.end()) {
        read->second.task.cancel();
        automaticIdentityReadInFlight_.erase(read);
    }
}

Async<BackendIdentityStore::StoredIdentity> BackendIdentityStore::performInteractiveIdentityAuthorization(
    std::string account, std::optional<StoredIdentity> cachedIdentity, IdentityLoader loader, IdentitySaver saver,
    std::shared_ptr<WorkerPool> workers) {
    if (isCurrentTaskCancelled()) throw CancellationError();
    auto resolver = std::make_shared<BackendIdentityAccessResolver<StoredIdentity>>();
    auto begin = [&](Continuation<StoredIdentity> continuation) {
        resolver->install(std::move(continuation));
        // No time-out: the system's prompt waits for the user.
        workers->submit([resolver, account, cachedIdentity, loader, saver] {
            // The failure is handed on once its handler has ended: the awaiting task may free it.
            std::exception_ptr error;
            try {
                const BackendIdentityKeychainReadResult read = loader(account, true);
                StoredIdentity chosen;
                if (const auto* found = read.as<BackendIdentityKeychainReadResult::Found>()) {
                    chosen = hasUsablePrivateKey(found->identity) ? found->identity : freshIdentity();
                } else if (const auto* failure = read.as<BackendIdentityKeychainReadResult::Failure>()) {
                    if (!failure->failure.is<BackendIdentityKeychainReadFailure::CorruptData>()) throw failure->failure;
                    chosen = freshIdentity();
                } else {
                    chosen = cachedIdentity ? *cachedIdentity : freshIdentity();
                }
                saver(chosen, account, true);
                resolver->resume(std::move(chosen));
                return;
            } catch (...) {
                error = std::current_exception();
            }
            resolver->resume(std::move(error));
        });
    };
    co_return co_await withContinuation<StoredIdentity>(begin);
}

}  // namespace corvaline

// The per-account lock around load-or-create, and the public reads built on it.

namespace corvaline {

namespace {

using ReadResult = BackendIdentityKeychainReadResult;
using ReadFailure = BackendIdentityKeychainReadFailure;

std::string accountFor(const std::optional<std::string>& apiBaseURL) {
    return BackendConfiguration::identityKeychainAccount(apiBaseURL ? *apiBaseURL
                                                                    : BackendConfiguration::productionApiBaseURL());
}

}  // namespace

bool BackendIdentityStore::hasInteractiveMutationAuthorization(const std::string& account) {
    if (interactiveMutationAuthorization_ && interactiveMutationAuthorization_->account == account &&
        interactiveMutationAuthorization_->expiresAt > Clock::now()) {
        return true;
    }
    interactiveMutationAuthorization_.reset();
    return false;
}

BackendIdentityStore::StoredIdentity BackendIdentityStore::useCachedIdentity(const std::string& account,
                                                                             const StoredIdentity& cached) {
    if (!hasUsablePrivateKey(cached)) {
        cachedStoredIdentity_.reset();
        automaticIdentityReadFailures_.insert_or_assign(account, ReadFailure::corruptData());
        throw ReadFailure::corruptData();
    }
    if (isRegistered(cached)) return cached;
    if (noninteractiveFreshRegistrationAuthorization_ && noninteractiveFreshRegistrationAuthorization_->account == account &&
        noninteractiveFreshRegistrationAuthorization_->privateKeyRaw == cached.privateKeyRaw) {
        return cached;
    }
    if (hasInteractiveMutationAuthorization(account)) return cached;
    throw ReadFailure::interactionRequired();
}

Async<BackendIdentityStore::StoredIdentity> BackendIdentityStore::loadOrCreateStoredIdentityWhileMutationLocked(
    std::string account, uint64_t timeoutNanoseconds) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // A: from the cache.
    if (auto cached = cachedIdentityFor(account)) co_return useCachedIdentity(account, *cached);

    // B: read without the user.
    ReadResult read = co_await automaticIdentityRead(account, timeoutNanoseconds);

    // C: another operation may have stored this account's identity meanwhile.
    if (auto cached = cachedIdentityFor(account)) co_return useCachedIdentity(account, *cached);

    // D: use what was read.
    if (const auto* failure = read.as<ReadResult::Failure>()) {
        rememberUnlessOsStatus(account, failure->failure);
        throw failure->failure;
    }
    if (const auto* found = read.as<ReadResult::Found>()) {
        const StoredIdentity identity = found->identity;
        if (!hasUsablePrivateKey(identity)) {
            automaticIdentityReadFailures_.insert_or_assign(account, ReadFailure::corruptData());
            throw ReadFailure::corruptData();
        }
        cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = identity};
        if (isRegistered(identity)) co_return identity;
        if (hasInteractiveMutationAuthorization(account)) co_return identity;
        throw ReadFailure::interactionRequired();
    }

    // No item: create a fresh identity without involving the user.
    const StoredIdentity fresh = freshIdentity();
    std::function<BackendIdentityKeychainCreateResult()> create = [creator = identityCreator_, fresh, account] {
        return creator(fresh, account, false);
    };
    const BackendIdentityKeychainCreateResult created =
        co_await backend_detail::raceBlockingCall(workers_, timeoutNanoseconds, create);
    if (created == BackendIdentityKeychainCreateResult::inserted) {
        cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = fresh};
        noninteractiveFreshRegistrationAuthorization_ =
            FreshRegistrationAuthorization{.account = account, .privateKeyRaw = fresh.privateKeyRaw};
        co_return fresh;
    }

    // Another writer stored an item meanwhile: use it only when it is registered.
    ReadResult again = co_await automaticIdentityRead(account, timeoutNanoseconds);
    if (const auto* failure = again.as<ReadResult::Failure>()) {
        rememberUnlessOsStatus(account, failure->failure);
        throw failure->failure;
    }
    const auto* found = again.as<ReadResult::Found>();
    if (found == nullptr) throw ReadFailure::interactionRequired();
    if (!hasUsablePrivateKey(found->identity)) {
        automaticIdentityReadFailures_.insert_or_assign(account, ReadFailure::corruptData());
        throw ReadFailure::corruptData();
    }
    if (!isRegistered(found->identity)) throw ReadFailure::interactionRequired();
    cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = found->identity};
    co_return found->identity;
}

Async<BackendIdentityStore::StoredIdentity> BackendIdentityStore::lockedLoadOrCreate(std::string account,
                                                                                     uint64_t timeoutNanoseconds) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto keepAlive = shared_from_this();
    co_await mutationCoordinator_.acquire(account);
    std::optional<StoredIdentity> identity;
    std::exception_ptr error;
    try {
        identity.emplace(co_await loadOrCreateStoredIdentityWhileMutationLocked(account, timeoutNanoseconds));
    } catch (...) {
        error = std::current_exception();
    }
    mutationCoordinator_.release(account);
    if (error) std::rethrow_exception(error);
    co_return std::move(*identity);
}

Async<void> BackendIdentityStore::prepareAutomaticIdentityAccess(std::optional<std::string> apiBaseURL,
                                                                 uint64_t timeoutNanoseconds) {
    (void)co_await lockedLoadOrCreate(accountFor(apiBaseURL), timeoutNanoseconds);
}

Async<std::optional<BackendInstallIdentity>> BackendIdentityStore::currentIdentity() {
    co_return co_await currentIdentity(BackendConfiguration::productionApiBaseURL());
}

Async<std::optional<BackendInstallIdentity>> BackendIdentityStore::currentIdentity(std::string apiBaseURL) {
    const StoredIdentity identity = co_await lockedLoadOrCreate(accountFor(apiBaseURL), automaticReadTimeoutNanoseconds);
    if (identity.installId.empty() && identity.installToken.empty()) co_return std::nullopt;
    if (identity.requiresServerConfirmation == true) throw BackendError::credentialConfirmationRequired();
    co_return derivedInstallIdentity(identity);
}

}  // namespace corvaline
