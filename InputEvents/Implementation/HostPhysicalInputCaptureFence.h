#pragma once

// Process-wide generations of captured physical input (key-downs, mouse-button presses and
// scroll-wheel events) and of the decisions about them: a snapshot is settled when every
// capture it has seen has had its disposition (passed on or consumed) decided.

#include "InputEvents/Implementation/StableSection.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace corvaline {

class HostPhysicalInputCaptureFence final {
public:
    struct Snapshot {
        uint64_t globalCapturedGeneration = 0;
        uint64_t globalDispositionGeneration = 0;
        uint64_t processCapturedGeneration = 0;
        uint64_t processDispositionGeneration = 0;

        bool isSettled() const {
            return globalCapturedGeneration == globalDispositionGeneration &&
                   processCapturedGeneration == processDispositionGeneration;
        }
        bool operator==(const Snapshot&) const = default;
    };

    // Written by the event tap only.
    struct State {
        // Advances the global captured generation and, for a positive process identifier, the
        // process's; answers the snapshot of that process (of process 0 when absent).
        static Snapshot recordCapture(std::optional<int32_t> processIdentifier);
        static void recordDispositionResolved(std::optional<int32_t> processIdentifier);
    };

    HostPhysicalInputCaptureFence() = delete;

    // A process without an entry reads as generation 0.
    static Snapshot snapshot(int32_t processIdentifier);

    // Runs `body` under the fence's lock, and answers its result, only when `snapshot` is
    // settled and equals the process's current snapshot; answers nothing otherwise. The body
    // must be short and must not call this fence.
    template <class Body>
    static StableSectionResult<Body> withStableSnapshot(const Snapshot& snapshot,
                                                        int32_t processIdentifier, Body&& body) {
        return runStableSection(body, [&](const std::function<void()>& erased) {
            return runIfStable(snapshot, processIdentifier, erased);
        });
    }

    // Whether dispositions have caught up with the captures `snapshot` had seen, whatever was
    // captured since.
    static bool dispositionHasResolved(const Snapshot& snapshot, int32_t processIdentifier);

private:
    static bool runIfStable(const Snapshot& snapshot, int32_t processIdentifier,
                            const std::function<void()>& body);
};

}  // namespace corvaline
