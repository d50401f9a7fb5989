#include "Platform/Core/Concurrency/Clock.h"

#include <atomic>
#include <chrono>

namespace corvaline {

namespace {

std::atomic<const ClockSource*> installedSource{nullptr};

}  // namespace

namespace detail {

uint64_t systemUptimeNanoseconds() {
    const auto sinceOrigin = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceOrigin).count());
}

void installClockSource(const ClockSource* source) { installedSource.store(source, std::memory_order_release); }

}  // namespace detail

uint64_t Clock::uptimeNanoseconds() {
    if (const auto* source = installedSource.load(std::memory_order_acquire)) return source->uptimeNanoseconds();
    return detail::systemUptimeNanoseconds();
}

uint64_t Clock::systemUptimeNanoseconds() { return detail::systemUptimeNanoseconds(); }

Date Clock::now() {
    if (const auto* source = installedSource.load(std::memory_order_acquire)) return source->date();
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date{.secondsSince1970 = std::chrono::duration<double>(sinceEpoch).count()};
}

}  // namespace corvaline
