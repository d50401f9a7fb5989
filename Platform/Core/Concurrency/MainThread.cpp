#include "Platform/Core/Concurrency/MainThread.h"

#include <unistd.h>

#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

namespace corvaline {

namespace detail {

bool isInitialThread() { return gettid() == getpid(); }

} // namespace detail

bool isMainThread() {
    if (auto* test = TestExecutor::installed()) return test->isCurrent();
    return detail::isInitialThread();
}

Executor& mainExecutor() {
    if (auto* test = TestExecutor::installed()) return *test;
    return MainRunLoop::shared();
}

} // namespace corvaline
