#pragma once

// The random texts of the property tests: between `minimum` and `maximum` pieces, each chosen at
// random from `pieces` (edge cases of the text at hand: marks, joiners, line ends, broken bytes).

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace corvaline::testing {

inline std::string randomText(std::mt19937& random, const std::vector<std::string>& pieces, int minimum, int maximum) {
    std::uniform_int_distribution<int> length(minimum, maximum);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::string text;
    for (int index = length(random); index > 0; --index) text += pieces[piece(random)];
    return text;
}

}  // namespace corvaline::testing
