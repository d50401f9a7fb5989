#pragma once

#include <cstdint>

namespace corvaline {

// One reserved Tab acceptance, issued by the hand-off coordinator.
struct SuggestionAcceptanceReservation {
    uint64_t id = 0;

    bool operator==(const SuggestionAcceptanceReservation&) const = default;
};

}  // namespace corvaline
