// Registration and credential confirmation with the backend: the two exchanges and the life
// cycle that stores their results. Their bodies are BackendExchangeEnvelopes'.

#include <exception>
#include <mutex>

#include "Backend/BackendConfiguration.h"
#include "Backend/BackendIdentityStore.h"
#include "Backend/BackendRequestPolicy.h"
#include "Backend/Internal/BackendExchangeEnvelopes.h"
#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Network/NetworkSession.h"
#include "Platform/Network/NetworkURL.h"

namespace corvaline {

namespace {

using BackendError = BackendIdentityStore::BackendError;
using StoredIdentity = BackendIdentityStore::StoredIdentity;

// A POST of `body` to the API base URL plus "free-quota" and "install".
NetworkRequest exchangeRequest(const std::string& apiBaseURL, std::string body) {
    const auto base = NetworkURL::parse(apiBaseURL);
    if (!base) throw NetworkTransportError(NetworkTransportError::Kind::notAllowed, "The backend address is not valid.");
    NetworkRequest request{.url = base->appendingPathComponent("free-quota").appendingPathComponent("install").text(),
                           .method = "POST",
                           .body = std::move(body),
                           .timeout = BackendIdentityStore::backendRequestTimeout};
    request.headers.setValue("Content-Type", "application/json");
    request.headers.setValue("Accept", "application/json");
    return request;
}

struct ReplacedRegistrationSession {
    Mutex mutex;
    std::shared_ptr<NetworkTransport> session GUARDED_BY(mutex);
};

ReplacedRegistrationSession& replacedRegistrationSession() {
    static ReplacedRegistrationSession replaced;
    return replaced;
}

bool awaitsConfirmation(const StoredIdentity& identity) { return identity.requiresServerConfirmation == true; }

}  // namespace

std::shared_ptr<NetworkTransport> BackendIdentityStore::registrationSession() {
    auto& replaced = replacedRegistrationSession();
    MutexLock lock(replaced.mutex);
    if (replaced.session) return replaced.session;
    return NetworkSession::shared();
}

void BackendIdentityStore::replaceRegistrationSession(std::shared_ptr<NetworkTransport> session) {
    auto& replaced = replacedRegistrationSession();
    MutexLock lock(replaced.mutex);
    replaced.session = std::move(session);
}

std::string BackendIdentityStore::appVersionString() {
    std::string text;
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        if (auto value = MainBundle::string(key)) text += (text.empty() ? "" : " ") + *value;
    }
    return text;
}

Async<BackendIdentityStore::StoredIdentity> BackendIdentityStore::register_(StoredIdentity identity,
                                                                            std::string appVersion,
                                                                            std::string apiBaseURL) {
    const BackendInstallIdentity install = derivedInstallIdentity(identity);
    const BackendExchangeEnvelopes::RegisterRequest body{.publicKeyX963 = install.publicKeyX963,
                                                         .deviceBindingHash = deviceBindingHash(),
                                                         .appVersion = appVersion};
    const NetworkRequest request = exchangeRequest(apiBaseURL, body.encoded());
    auto session = registrationSession();
    const NetworkResponse response = co_await BackendRequestPolicy::send(session, request);
    const auto issued = BackendExchangeEnvelopes::acceptedRegistration(response);
    co_return StoredIdentity{.installId = issued.installId,
                             .installToken = issued.installToken,
                             .privateKeyRaw = identity.privateKeyRaw,
                             .requiresServerConfirmation = std::nullopt};
}

bool BackendIdentityStore::checkMutationAuthorization(const std::string& account, const std::string& privateKeyRaw) {
    if (hasInteractiveMutationAuthorization(account)) return true;
    if (noninteractiveFreshRegistrationAuthorization_ && noninteractiveFreshRegistrationAuthorization_->account == account &&
        noninteractiveFreshRegistrationAuthorization_->privateKeyRaw == privateKeyRaw) {
        return false;
    }
    throw BackendIdentityKeychainReadFailure::interactionRequired();
}

Async<void> BackendIdentityStore::saveIdentity(StoredIdentity identity, std::string account, bool allowsAuthenticationUI) {
    auto saver = identitySaver_;
    auto workers = workers_;
    auto begin = [&](Continuation<void> continuation) {
        workers->submit([continuation, saver, identity, account, allowsAuthenticationUI] {
            resumeWithResultOf(continuation, [&] { saver(identity, account, allowsAuthenticationUI); });
        });
    };
    co_await withContinuation<void>(begin);
}

Async<BackendInstallIdentity> BackendIdentityStore::ensureRegistered(std::string appVersion) {
    co_return co_await ensureRegistered(std::move(appVersion), BackendConfiguration::productionApiBaseURL());
}

Async<BackendInstallIdentity> BackendIdentityStore::ensureRegistered(std::string appVersion, std::string apiBaseURL) {
    const std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    std::function<Async<BackendInstallIdentity>()> body = [this, account, appVersion, apiBaseURL] {
        return ensureRegisteredWhileMutationLocked(account, appVersion, apiBaseURL);
    };
    co_return co_await underMutationLock<BackendInstallIdentity>(account, body);
}

Async<BackendInstallIdentity> BackendIdentityStore::ensureRegisteredWhileMutationLocked(std::string account,
                                                                                        std::string appVersion,
                                                                                        std::string apiBaseURL) {
    CORVALINE_ASSERT_MAIN_THREAD();
    for (;;) {
        const StoredIdentity stored =
            co_await loadOrCreateStoredIdentityWhileMutationLocked(account, automaticReadTimeoutNanoseconds);
        if (isRegistered(stored)) {
            if (!awaitsConfirmation(stored)) co_return derivedInstallIdentity(stored);
            const StoredIdentity confirmed =
                co_await confirmStoredIdentityWhileMutationLocked(stored, account, appVersion, apiBaseURL);
            co_return derivedInstallIdentity(confirmed);
        }

        const StoredIdentity registered = co_await coalescedRegistration(stored, account, appVersion, apiBaseURL);

        // Other calls may have stored this account's identity while the registration ran.
        if (auto current = cachedIdentityFor(account)) {
            if (isRegistered(*current)) {
                if (!awaitsConfirmation(*current)) co_return derivedInstallIdentity(*current);
                const StoredIdentity awaiting = *current;
                const StoredIdentity confirmed =
                    co_await confirmStoredIdentityWhileMutationLocked(awaiting, account, appVersion, apiBaseURL);
                co_return derivedInstallIdentity(confirmed);
            }
            if (current->privateKeyRaw != stored.privateKeyRaw) continue;
        }

        const bool allowsAuthenticationUI = checkMutationAuthorization(account, registered.privateKeyRaw);
        StoredIdentity awaiting = registered;
        awaiting.requiresServerConfirmation = true;
        co_await saveIdentity(awaiting, account, allowsAuthenticationUI);
        cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = awaiting};
        if (isRegistered(awaiting)) {
            // Both authorizations are used up by the registration.
            interactiveMutationAuthorization_.reset();
            noninteractiveFreshRegistrationAuthorization_.reset();
        }
        const StoredIdentity confirmed =
            co_await confirmStoredIdentityWhileMutationLocked(awaiting, account, appVersion, apiBaseURL);
        co_return derivedInstallIdentity(confirmed);
    }
}

Async<BackendIdentityStore::StoredIdentity> BackendIdentityStore::coalescedRegistration(StoredIdentity identity,
                                                                                        std::string account,
                                                                                        std::string appVersion,
                                                                                        std::string apiBaseURL) {
    CORVALINE_ASSERT_MAIN_THREAD();
    for (;;) {
        std::optional<Registration> entry;
        if (auto found = registrationInFlight_.find(account); found != registrationInFlight_.end()) {
            entry.emplace(found->second);
        }
        if (entry && entry->privateKeyRaw != identity.privateKeyRaw) {
            // Another key's registration: let it end, then register this key.
            try {
                (void)co_await entry->task.value();
            } catch (...) {
            }
            if (auto found = registrationInFlight_.find(account);
                found != registrationInFlight_.end() && found->second.id == entry->id) {
                registrationInFlight_.erase(found);
            }
            continue;
        }
        if (!entry) {
            // A task of its own, outside the store: the caller's cancellation does not reach it.
            auto operation = registrationOperation_;
            auto body = [operation, identity, appVersion, apiBaseURL]() -> Async<StoredIdentity> {
                if (isCurrentTaskCancelled()) throw CancellationError();
                co_return co_await operation(identity, appVersion, apiBaseURL);
            };
            entry.emplace(Registration{.id = crypto::UUID::random(),
                                       .privateKeyRaw = identity.privateKeyRaw,
                                       .task = Task<StoredIdentity>::start(std::move(body))});
            registrationInFlight_.insert_or_assign(account, *entry);
        }

        std::optional<StoredIdentity> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await entry->task.value());
        } catch (...) {
            error = std::current_exception();
        }
        if (auto found = registrationInFlight_.find(account);
            found != registrationInFlight_.end() && found->second.id == entry->id) {
            registrationInFlight_.erase(found);
        }
        if (error) std::rethrow_exception(error);
        co_return std::move(*result);
    }
}

Async<BackendIdentityStore::StoredIdentity> BackendIdentityStore::confirmStoredIdentityWhileMutationLocked(
    StoredIdentity identity, std::string account, std::string appVersion, std::string apiBaseURL) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!awaitsConfirmation(identity) || !isRegistered(identity)) throw BackendError::invalidStoredIdentity();
    if (isCurrentTaskCancelled()) throw CancellationError();

    const std::string bodyText = BackendExchangeEnvelopes::CredentialConfirmationRequest{
        .installId = identity.installId, .installToken = identity.installToken, .appVersion = appVersion}
                                     .encoded();
    NetworkRequest request = exchangeRequest(apiBaseURL, bodyText);
    request.headers.setValue("X-Corvaline-App-Version", appVersion);
    const NetworkRequest signedConfirmation = signRequest(request, bodyText, identity);

    auto transport = credentialConfirmationTransport_;
    const NetworkResponse response = co_await BackendRequestPolicy::send(transport, signedConfirmation);
    if (isCurrentTaskCancelled()) throw CancellationError();
    BackendExchangeEnvelopes::acceptConfirmation(response);

    StoredIdentity confirmed = identity;
    confirmed.requiresServerConfirmation = std::nullopt;
    co_await saveIdentity(confirmed, account, false);
    cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = confirmed};
    automaticIdentityReadFailures_.erase(account);
    co_return confirmed;
}

Async<void> BackendIdentityStore::resetRegisteredIdentity() {
    co_await resetRegisteredIdentity(BackendConfiguration::productionApiBaseURL());
}

Async<void> BackendIdentityStore::resetRegisteredIdentity(std::string apiBaseURL) {
    const std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    std::function<Async<void>()> body = [this, account] { return resetRegisteredIdentityWhileMutationLocked(account); };
    co_await underMutationLock<void>(account, body);
}

Async<void> BackendIdentityStore::resetRegisteredIdentityWhileMutationLocked(std::string account) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const StoredIdentity stored =
        co_await loadOrCreateStoredIdentityWhileMutationLocked(account, automaticReadTimeoutNanoseconds);
    const StoredIdentity reset{.installId = {},
                               .installToken = {},
                               .privateKeyRaw = stored.privateKeyRaw,
                               .requiresServerConfirmation = std::nullopt};
    const bool allowsAuthenticationUI = checkMutationAuthorization(account, reset.privateKeyRaw);
    co_await saveIdentity(reset, account, allowsAuthenticationUI);
    cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = reset};
}

Async<BackendInstallIdentity> BackendIdentityStore::repairRegisteredIdentity(std::string appVersion,
                                                                             std::string apiBaseURL) {
    const std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    std::function<Async<BackendInstallIdentity>()> body = [this, account, appVersion, apiBaseURL] {
        return repairRegisteredIdentityWhileMutationLocked(account, appVersion, apiBaseURL);
    };
    co_return co_await underMutationLock<BackendInstallIdentity>(account, body);
}

Async<BackendInstallIdentity> BackendIdentityStore::repairRegisteredIdentityWhileMutationLocked(std::string account,
                                                                                                std::string appVersion,
                                                                                                std::string apiBaseURL) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (isCurrentTaskCancelled()) throw CancellationError();
    const StoredIdentity stored =
        co_await loadOrCreateStoredIdentityWhileMutationLocked(account, automaticReadTimeoutNanoseconds);
    if (!isRegistered(stored)) throw BackendError::invalidStoredIdentity();
    if (isCurrentTaskCancelled()) throw CancellationError();

    // In the caller's task, so that its cancellation reaches the request; not coalesced.
    auto operation = registrationOperation_;
    const StoredIdentity registered = co_await operation(stored, appVersion, apiBaseURL);
    if (isCurrentTaskCancelled()) throw CancellationError();
    if (!isRegistered(registered) || registered.privateKeyRaw != stored.privateKeyRaw) {
        throw BackendError::invalidStoredIdentity();
    }

    StoredIdentity awaiting = registered;
    awaiting.requiresServerConfirmation = true;
    co_await saveIdentity(awaiting, account, false);
    cachedStoredIdentity_ = CachedIdentity{.account = account, .identity = awaiting};
    automaticIdentityReadFailures_.erase(account);
    const StoredIdentity confirmed =
        co_await confirmStoredIdentityWhileMutationLocked(awaiting, account, appVersion, apiBaseURL);
    co_return derivedInstallIdentity(confirmed);
}

}  // namespace corvaline
