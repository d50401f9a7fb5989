#pragma once

// The short lists of mouse event numbers the gateway remembers until their other half arrives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvaline::inputgateway {

// Appends a number not already present, and keeps the newest `capacity`.
inline void rememberNumber(std::vector<int64_t>& numbers, int64_t number, size_t capacity) {
    if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) return;
    numbers.push_back(number);
    if (numbers.size() > capacity) numbers.erase(numbers.begin(), numbers.end() - static_cast<std::ptrdiff_t>(capacity));
}

// Removes the first occurrence; whether there was one.
inline bool consumeNumber(std::vector<int64_t>& numbers, int64_t number) {
    auto found = std::find(numbers.begin(), numbers.end(), number);
    if (found == numbers.end()) return false;
    numbers.erase(found);
    return true;
}

}  // namespace corvaline::inputgateway
