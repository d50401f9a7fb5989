#include "Application/Runtime/Pipeline/Router/RuntimeResetLease.h"

#include <utility>

namespace corvaline {

Async<void> RuntimeResetLease::waitForCompletion() const {
    // The task outlives this lease's copy while it is awaited.
    Task<void> completionTask = completion;
    co_await completionTask.value();
}

RuntimeResetLease RuntimeResetLease::over(std::function<Async<void>()> reset) {
    auto completion = Task<void>::start([reset = std::move(reset)]() -> Async<void> { co_await reset(); });
    return RuntimeResetLease{.completion = std::move(completion), .coveredOwnerships = {}};
}

RuntimeResetLease RuntimeResetLease::joining(std::vector<RuntimeResetLease> leases) {
    std::set<RuntimeResetOwnership> covered;
    std::vector<Task<void>> completions;
    for (const auto& lease : leases) {
        covered.insert(lease.coveredOwnerships.begin(), lease.coveredOwnerships.end());
        completions.push_back(lease.completion);
    }
    auto completion = Task<void>::start([completions = std::move(completions)]() -> Async<void> {
        for (const auto& task : completions) co_await task.value();
    });
    return RuntimeResetLease{.completion = std::move(completion), .coveredOwnerships = std::move(covered)};
}

}  // namespace corvaline
