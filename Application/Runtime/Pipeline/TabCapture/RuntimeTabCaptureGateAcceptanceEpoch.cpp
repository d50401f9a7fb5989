#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateAcceptanceEpoch.h"

#include "Platform/Core/Generation.h"

#include <utility>

namespace corvaline::tabcapture {

AcceptanceEpoch::Invalidations AcceptanceEpoch::advance() {
    epoch_ = nextGeneration(epoch_);
    Invalidations invalidations = std::move(invalidations_);
    invalidations_.clear();
    return invalidations;
}

std::optional<uint64_t> AcceptanceEpoch::registerInvalidation(
    uint64_t expectedEpoch, std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>& invalidation) {
    if (expectedEpoch != epoch_) return std::nullopt;
    do {
        lastRegistrationID_ = nextGeneration(lastRegistrationID_);
    } while (invalidations_.contains(lastRegistrationID_));
    invalidations_.emplace(lastRegistrationID_, std::move(invalidation));
    return lastRegistrationID_;
}

}  // namespace corvaline::tabcapture
