#pragma once

#include <cstdint>
#include <string>

namespace corvaline {

// The runtime's cue to revalidate a surface with a full-context read once the writing projection
// lease ran out while work still depended on it. Handed back to ask whether it still applies.
struct WritingProjectionLeaseRevalidationRequirement {
    // The lease-expiration generation it belongs to.
    uint64_t generation = 0;
    std::string surfaceID;

    bool operator==(const WritingProjectionLeaseRevalidationRequirement&) const = default;
};

}  // namespace corvaline
