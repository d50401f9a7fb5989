#pragma once

// The two readings of time that decoding input takes.

#include <cstdint>

namespace corvaline {

// Uptime in nanoseconds.
uint64_t inputUptimeNanoseconds();
// Wall-clock seconds since 1 January 2001.
double inputAbsoluteTimeSeconds();

}  // namespace corvaline
