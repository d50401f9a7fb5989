#pragma once

// Where typing went, for the app-switch road: how many keystrokes are being processed now (an
// activation seen meanwhile is deferred until the outermost one ends), the activations deferred
// so, and the short-lived lock on the bundle recent typing went to. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

// An activation seen while a keystroke was being processed.
struct DeferredAppSwitchObservation {
    std::optional<std::string> bundleId;
    uint64_t capturedAtUptimeNanoseconds = 0;
    bool operator==(const DeferredAppSwitchObservation&) const = default;
};

// The bundle recent typing went to; it counts while the wall clock is below `expiresAt`.
struct TypingTargetLock {
    std::string bundleId;
    double expiresAt = 0;
    bool operator==(const TypingTargetLock&) const = default;
};

class TypingTargetCoordinator final {
public:
    static constexpr size_t maximumDeferredAppSwitchObservations = 8;

    int64_t keystrokeProcessingDepth() const { return keystrokeProcessingDepth_; }
    const std::vector<DeferredAppSwitchObservation>& deferredAppSwitchObservations() const {
        return deferredAppSwitchObservations_;
    }

    void beginKeystrokeProcessing() { keystrokeProcessingDepth_ += 1; }
    // Lowers the depth, never below 0. When the outermost keystroke ends, hands back the
    // deferred observations (absent when there are none) and forgets them.
    std::optional<std::vector<DeferredAppSwitchObservation>> endKeystrokeProcessingDeferredAppSwitchObservations();
    // Appends, keeping the newest eight.
    void deferAppSwitchObservations(const std::vector<DeferredAppSwitchObservation>& observations);

    // Typing went to this bundle now: the lock lives for `lockTTLSeconds`.
    void lockTypingTarget(const std::string& bundleId);
    // The lock while it has not expired; an expired lock is cleared.
    std::optional<TypingTargetLock> currentTypingTargetLock();
    // The lock as it is stored, expired or not.
    const std::optional<TypingTargetLock>& typingTargetLock() const { return typingTargetLock_; }
    void clearTypingTargetLock() { typingTargetLock_.reset(); }

    double lockTTLSeconds = 1.5;

private:
    int64_t keystrokeProcessingDepth_ = 0;
    std::vector<DeferredAppSwitchObservation> deferredAppSwitchObservations_;
    std::optional<TypingTargetLock> typingTargetLock_;
};

}  // namespace corvaline
