#pragma once

#include <cstdint>
#include <string>

namespace corvaline {

// An open duty of the session's owner to read the whole surrounding context of one surface again.
struct AutocompleteFullContextRecoveryObligation {
    // Never 0.
    uint64_t id = 0;
    std::string surfaceID{};

    bool operator==(const AutocompleteFullContextRecoveryObligation&) const = default;
};

}  // namespace corvaline
