// The automatic (non-interactive) identity read: bounded in time, shared while in
// flight, and remembered when it fails.

#include <exception>

#include "Backend/BackendBlockingCall.h"
#include "Backend/BackendIdentityStore.h"
#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/MainThread.h"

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

} // namespace corvaline
