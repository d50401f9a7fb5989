#pragma once

// Generations and identifiers of the input subsystem are 64-bit counters that advance by one,
// start at 1 and wrap from the largest value to 1: 0 is never handed out, so it can stand for
// "none" wherever a generation is stored.

#include <cstdint>
#include <limits>

namespace corvaline {

constexpr uint64_t nextGeneration(uint64_t generation) {
    return generation == std::numeric_limits<uint64_t>::max() ? 1 : generation + 1;
}

}  // namespace corvaline
