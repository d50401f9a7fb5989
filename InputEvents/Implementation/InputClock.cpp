#include "InputEvents/Implementation/InputClock.h"

#include <time.h>

namespace corvaline {

namespace {
// Seconds from 1 January 1970 to 1 January 2001.
constexpr double referenceDateOffsetSeconds = 978307200.0;
}  // namespace

uint64_t inputUptimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

double inputAbsoluteTimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
           referenceDateOffsetSeconds;
}

}  // namespace corvaline
