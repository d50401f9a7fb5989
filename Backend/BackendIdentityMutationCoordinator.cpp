#include "Backend/BackendIdentityMutationCoordinator.h"

#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

Async<void> BackendIdentityMutationCoordinator::acquire(std::string account) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (lockedAccounts_.insert(account).second) co_return;
    auto enqueue = [this, &account](Continuation<void> continuation) {
        waiters_[account].push_back(std::move(continuation));
    };
    // Resumed by release(), already holding the lock: the account never left lockedAccounts_.
    co_await withContinuation<void>(enqueue);
}

void BackendIdentityMutationCoordinator::release(const std::string& account) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto found = waiters_.find(account);
    if (found != waiters_.end() && !found->second.empty()) {
        Continuation<void> next = std::move(found->second.front());
        found->second.pop_front();
        if (found->second.empty()) waiters_.erase(found);
        next.resume();
        return;
    }
    if (found != waiters_.end()) waiters_.erase(found);
    lockedAccounts_.erase(account);
}

std::size_t BackendIdentityMutationCoordinator::waiterCount(const std::string& account) const {
    auto found = waiters_.find(account);
    return found == waiters_.end() ? 0 : found->second.size();
}

}  // namespace corvaline
