#include "Platform/Core/Concurrency/Misuse.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/NoDestructor.h"

#include <cstdio>
#include <string>
#include <utility>

namespace corvaline {

namespace {

// Never destroyed: threads may report while the process exits.
struct InstalledHandler {
    Mutex mutex;
    ConcurrencyMisuseHandler handler GUARDED_BY(mutex);
};

InstalledHandler& installed() {
    static NoDestructor<InstalledHandler> installed;
    return *installed;
}

}  // namespace

void reportConcurrencyMisuse(std::string_view message) {
    ConcurrencyMisuseHandler handler;
    {
        auto& shared = installed();
        MutexLock lock(shared.mutex);
        handler = shared.handler;
    }
    if (handler) {
        handler(message);
        return;
    }
    std::fprintf(stderr, "concurrency misuse: %.*s\n", static_cast<int>(message.size()), message.data());
}

ConcurrencyMisuseHandler setConcurrencyMisuseHandler(ConcurrencyMisuseHandler handler) {
    auto& shared = installed();
    MutexLock lock(shared.mutex);
    return std::exchange(shared.handler, std::move(handler));
}

}  // namespace corvaline
