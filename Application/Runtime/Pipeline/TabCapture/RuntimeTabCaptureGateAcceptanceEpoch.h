#pragma once

// The Tab capture gate's acceptance epoch: every change that revokes what a Tab would accept
// advances it, and an acceptance made under an earlier epoch may not post. Work that must stop
// when the epoch moves registers an invalidation token under the epoch it expects; advancing
// hands every registered token back to be fired, once. The gate holds it under its lock.

#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace corvaline::tabcapture {

class AcceptanceEpoch final {
public:
    using Invalidations = std::map<uint64_t, std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>>;

    uint64_t current() const { return epoch_; }
    bool isCurrent(uint64_t epoch) const { return epoch == epoch_; }

    // Moves to the next epoch; answers the registered tokens, for the caller to fire.
    [[nodiscard]] Invalidations advance();
    // The registration's identifier; none when `expectedEpoch` is no longer current, and then
    // the token is left to the caller to fire.
    std::optional<uint64_t> registerInvalidation(uint64_t expectedEpoch,
                                                 std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>& invalidation);
    // Removes a registration without firing its token; unknown identifiers do nothing.
    void release(uint64_t identifier) { invalidations_.erase(identifier); }

private:
    uint64_t epoch_ = 1;
    uint64_t lastRegistrationID_ = 0;
    Invalidations invalidations_;
};

}  // namespace corvaline::tabcapture
