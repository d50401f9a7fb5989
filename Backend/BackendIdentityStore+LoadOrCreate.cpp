// The per-account lock around load-or-create, and the public reads built on it.

#include <exception>

#include "Backend/BackendBlockingCall.h"
#include "Backend/BackendConfiguration.h"
#include "Backend/BackendIdentityStore.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

namespace {

using ReadResult = BackendIdentityKeychainReadResult;
using ReadFailure = BackendIdentityKeychainReadFailure;

std::string accountFor(const std::optional<std::string>& apiBaseURL) {
    return BackendConfiguration::identityKeychainAccount(apiBaseURL ? *apiBaseURL
                                                                    : BackendConfiguration::productionApiBaseURL());
}

} // namespace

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

} // namespace corvaline
