#pragma once

// Generations and identifiers are 64-bit counters that start at 1, advance by one
// and wrap from the largest value back to 1. 0 is never handed out, so it can
// stand for "none" wherever a generation is stored; a counter found holding 0
// moves to 1 like any other.
//
//     generation_ = nextGeneration(generation_);           // advance, then use
//     uint64_t id = takeGeneration(nextIdentifier_);       // use, then advance

#include <cstdint>
#include <limits>

namespace corvaline {

constexpr uint64_t nextGeneration(uint64_t generation) {
    return generation == std::numeric_limits<uint64_t>::max() ? 1 : generation + 1;
}

// The counter's value (1 when it holds 0), after which the counter advances.
constexpr uint64_t takeGeneration(uint64_t& counter) {
    const uint64_t value = counter == 0 ? 1 : counter;
    counter = nextGeneration(value);
    return value;
}

}  // namespace corvaline
