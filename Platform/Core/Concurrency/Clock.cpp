#include "Platform/Core/Concurrency/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace corvaline {

namespace {

std::atomic<const ClockSource*> installedSource{nullptr};
// Reads of the installed source in progress. Uninstalling waits for them, so that the source (a
// test's executor, which the test's thread destroys next) is never read once it is gone.
std::atomic<size_t> sourceReaders{0};

// `read` of the installed source, or `otherwise` with none. The reader is counted before the
// source is loaded: an uninstall that then finds no reader has every later read load null.
template <class Read, class Otherwise>
auto fromSource(Read read, Otherwise otherwise) {
    if (installedSource.load(std::memory_order_acquire) == nullptr) return otherwise();
    sourceReaders.fetch_add(1, std::memory_order_seq_cst);
    const ClockSource* source = installedSource.load(std::memory_order_seq_cst);
    const auto value = source ? read(*source) : otherwise();
    sourceReaders.fetch_sub(1, std::memory_order_seq_cst);
    return value;
}

}  // namespace

namespace detail {

uint64_t systemUptimeNanoseconds() {
    const auto sinceOrigin = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceOrigin).count());
}

void installClockSource(const ClockSource* source) {
    installedSource.store(source, std::memory_order_seq_cst);
    while (source == nullptr && sourceReaders.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

}  // namespace detail

uint64_t Clock::uptimeNanoseconds() {
    return fromSource([](const ClockSource& source) { return source.uptimeNanoseconds(); }, detail::systemUptimeNanoseconds);
}

uint64_t Clock::systemUptimeNanoseconds() { return detail::systemUptimeNanoseconds(); }

Date Clock::now() {
    return fromSource([](const ClockSource& source) { return source.date(); },
                      [] {
                          const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
                          return Date{.secondsSince1970 = std::chrono::duration<double>(sinceEpoch).count()};
                      });
}

}  // namespace corvaline
