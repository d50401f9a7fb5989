#include "Platform/Core/Concurrency/MainThread.h"

#include <unistd.h>

#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {

namespace detail {

bool isInitialThread() {
    static thread_local const bool initial = gettid() == getpid();
    return initial;
}

}  // namespace detail

bool isMainThread() {
    if (auto* test = TestExecutor::installed()) return test->isCurrent();
    return detail::isInitialThread();
}

Executor& mainExecutor() {
    if (auto* test = TestExecutor::installed()) return *test;
    return MainRunLoop::shared();
}

}  // namespace corvaline
