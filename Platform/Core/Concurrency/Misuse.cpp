#include "Platform/Core/Concurrency/Misuse.h"

#include "Platform/Core/NoDestructor.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace corvaline {

namespace {

// Never destroyed: threads may report while the process exits.
std::mutex& handlerMutex() {
    static NoDestructor<std::mutex> mutex;
    return *mutex;
}

ConcurrencyMisuseHandler& installedHandler() {
    static NoDestructor<ConcurrencyMisuseHandler> handler;
    return *handler;
}

} // namespace

void reportConcurrencyMisuse(std::string_view message) {
    ConcurrencyMisuseHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = installedHandler();
    }
    if (handler) {
        handler(message);
        return;
    }
    std::fprintf(stderr, "concurrency misuse: %.*s\n", static_cast<int>(message.size()), message.data());
}

ConcurrencyMisuseHandler setConcurrencyMisuseHandler(ConcurrencyMisuseHandler handler) {
    std::lock_guard lock(handlerMutex());
    return std::exchange(installedHandler(), std::move(handler));
}

} // namespace corvaline
