// The one operation that may involve the user: read and write the identity's item with
// authentication UI allowed, and grant a short window for unregistered identities.

#include <exception>

#include "Backend/BackendConfiguration.h"
#include "Backend/BackendIdentityAccessResolver.h"
#include "Backend/BackendIdentityStore.h"
#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/MainThread.h"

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

} // namespace corvaline
