#pragma once

// The handle on reset work in flight: a task that ends when every reset it stands for has
// finished, and the adapter tenures those resets were started for.

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace corvaline {

// One adapter's tenure as the active or pointer-owning adapter: the routing generation at which
// it was made active (0 where a reset names every adapter).
struct RuntimeResetOwnership {
    std::string adapterID;
    uint64_t generation = 0;

    auto operator<=>(const RuntimeResetOwnership&) const = default;
    bool operator==(const RuntimeResetOwnership&) const = default;
};

struct RuntimeResetLease {
    // Produces nothing and never fails.
    Task<void> completion;
    std::set<RuntimeResetOwnership> coveredOwnerships;

    Async<void> waitForCompletion() const;

    // A lease over a task that awaits `reset` on the main executor, covering nothing.
    static RuntimeResetLease over(std::function<Async<void>()> reset);
    // One lease for several: it completes after each of them, in list order, and covers the union
    // of theirs. An empty list completes at once and covers nothing.
    static RuntimeResetLease joining(std::vector<RuntimeResetLease> leases);

    bool operator==(const RuntimeResetLease&) const = default;
};

}  // namespace corvaline
