#pragma once

// One first-in-first-out lock per account. The lock passes from holder to the
// oldest waiter directly; there is no time-out and no cancellation of a wait.
// Main executor only. An account with neither holder nor waiter leaves no trace.
//
//     co_await coordinator.acquire(account);
//     ... // the account's identity is ours
//     coordinator.release(account);

#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"

namespace corvaline {

class BackendIdentityMutationCoordinator final {
public:
    Async<void> acquire(std::string account);
    void release(const std::string& account);

    bool isLocked(const std::string& account) const { return lockedAccounts_.contains(account); }
    std::size_t waiterCount(const std::string& account) const;
    // Accounts held or waited for.
    std::size_t trackedAccountCount() const { return lockedAccounts_.size() + waiters_.size(); }

private:
    std::set<std::string> lockedAccounts_;
    std::map<std::string, std::deque<Continuation<void>>> waiters_;
};

}  // namespace corvaline
