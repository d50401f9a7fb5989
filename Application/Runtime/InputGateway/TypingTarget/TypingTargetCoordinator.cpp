#include "Application/Runtime/InputGateway/TypingTarget/TypingTargetCoordinator.h"

#include "Platform/Core/Concurrency/Clock.h"

namespace corvaline {

std::optional<std::vector<DeferredAppSwitchObservation>>
TypingTargetCoordinator::endKeystrokeProcessingDeferredAppSwitchObservations() {
    const int64_t depth = keystrokeProcessingDepth_;
    keystrokeProcessingDepth_ = depth > 0 ? depth - 1 : 0;
    if (depth > 1 || deferredAppSwitchObservations_.empty()) return std::nullopt;
    auto observations = std::move(deferredAppSwitchObservations_);
    deferredAppSwitchObservations_.clear();
    return observations;
}

void TypingTargetCoordinator::deferAppSwitchObservations(const std::vector<DeferredAppSwitchObservation>& observations) {
    deferredAppSwitchObservations_.insert(deferredAppSwitchObservations_.end(), observations.begin(), observations.end());
    if (deferredAppSwitchObservations_.size() > maximumDeferredAppSwitchObservations) {
        const auto excess = deferredAppSwitchObservations_.size() - maximumDeferredAppSwitchObservations;
        deferredAppSwitchObservations_.erase(deferredAppSwitchObservations_.begin(),
                                             deferredAppSwitchObservations_.begin() + static_cast<std::ptrdiff_t>(excess));
    }
}

void TypingTargetCoordinator::lockTypingTarget(const std::string& bundleId) {
    typingTargetLock_ = TypingTargetLock{.bundleId = bundleId, .expiresAt = Clock::now().secondsSince1970 + lockTTLSeconds};
}

std::optional<TypingTargetLock> TypingTargetCoordinator::currentTypingTargetLock() {
    if (typingTargetLock_ && Clock::now().secondsSince1970 >= typingTargetLock_->expiresAt) typingTargetLock_.reset();
    return typingTargetLock_;
}

}  // namespace corvaline
