#pragma once

// The Tab capture gate's bounds on held input: its limits, the watch on held input that waits
// without progress, and the state of having failed open.
//
// Their rules: a stall is timed from when held input last started waiting or made progress, and
// one watchdog at most is scheduled for it; once failed open the gate stays so, with no opinion
// on new input, until the runtime reset it asked for is resolved or a delivery handler is
// registered again. The gate holds them under its lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvaline::tabcapture {

// Our own limits on held input, beyond the 8-intent capacity rule that applies while nothing
// else blocks.
struct HeldInputBounds {
    size_t maximumHeldIntents = 256;
    std::chrono::nanoseconds stallTimeout = std::chrono::seconds(2);
};

class HeldInputStallWatch final {
public:
    // Held input is not stalled: the next stall is timed from when it starts.
    void noteProgress() { startUptime_.reset(); }
    // Held input is stalled at `now`: the delay after which the watchdog should look, unless one
    // is scheduled already.
    std::optional<std::chrono::nanoseconds> watch(uint64_t now, std::chrono::nanoseconds stallTimeout);
    void noteWatchdogRan() { watchdogScheduled_ = false; }
    // Held input is still stalled at `now`: whether it has been for `stallTimeout`.
    bool hasStalledFor(uint64_t now, std::chrono::nanoseconds stallTimeout);

private:
    // When held input last started waiting, or last made progress while waiting.
    std::optional<uint64_t> startUptime_;
    bool watchdogScheduled_ = false;
};

class HeldInputFailOpen final {
public:
    bool isFailedOpen() const { return failedOpen_; }
    // Held input went back to the app and a runtime reset was asked for.
    void failOpen() {
        failedOpen_ = true;
        resetIdentifier_.reset();
    }
    // The reset asked for was handed to the barrier-resolution handler under `identifier`.
    void noteResetDispatched(uint64_t identifier) {
        if (failedOpen_ && !resetIdentifier_) resetIdentifier_ = identifier;
    }
    // A barrier resolution ended: the gate has an opinion again once it was the reset's.
    void noteResolved(uint64_t identifier) {
        if (failedOpen_ && resetIdentifier_ == identifier) reopen();
    }
    // A delivery handler was registered again.
    void reopen() {
        failedOpen_ = false;
        resetIdentifier_.reset();
    }

private:
    bool failedOpen_ = false;
    std::optional<uint64_t> resetIdentifier_;
};

}  // namespace corvaline::tabcapture
