#include "Platform/Core/Concurrency/MainThread.h"

#include <unistd.h>

#include "Platform/Core/Concurrency/InstalledTestExecutor.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/NoDestructor.h"

namespace corvaline {

namespace detail {

bool isInitialThread() {
    static thread_local const bool initial = gettid() == getpid();
    return initial;
}

}  // namespace detail

namespace {

// mainExecutor() while a TestExecutor is installed. The executor itself would outlive the test
// on a thread that holds it (a post from another thread as the test ends wrote into the test's
// frame after it had gone), so each call reaches the installed executor anew and keeps it alive
// while it is used; once none is installed, the calls go to the main run loop.
class InstalledMainExecutor final : public Executor {
public:
    void post(Job job) override {
        if (!detail::withInstalledTestExecutor([&](TestExecutor& executor) { executor.post(std::move(job)); })) {
            MainRunLoop::shared().post(std::move(job));
        }
    }

    TimerId postAfter(std::chrono::nanoseconds delay, Job job) override {
        TimerId timer = 0;
        const auto post = [&](TestExecutor& executor) { timer = executor.postAfter(delay, std::move(job)); };
        if (detail::withInstalledTestExecutor(post)) return timer;
        return MainRunLoop::shared().postAfter(delay, std::move(job));
    }

    bool cancelTimer(TimerId timer) override {
        bool cancelled = false;
        const auto cancel = [&](TestExecutor& executor) { cancelled = executor.cancelTimer(timer); };
        if (detail::withInstalledTestExecutor(cancel)) return cancelled;
        return MainRunLoop::shared().cancelTimer(timer);
    }

    bool isCurrent() const override { return isMainThread(); }
};

}  // namespace

bool isMainThread() {
    bool current = false;
    if (detail::withInstalledTestExecutor([&](TestExecutor& executor) { current = executor.isCurrent(); })) return current;
    return detail::isInitialThread();
}

// Any reference it returns may be kept and used from any thread, after the test's executor is gone.
Executor& mainExecutor() {
    if (TestExecutor::installed() == nullptr) return MainRunLoop::shared();
    static NoDestructor<InstalledMainExecutor> installed;
    return *installed;
}

}  // namespace corvaline
