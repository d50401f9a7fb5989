#pragma once

// Process-wide generations of focus boundaries: the input gateway records one whenever the
// front application changes and the event tap records one for every mouse-button press.
// Captured keystrokes and pointer presses carry a snapshot, so that work begun before a
// boundary can tell that the focus may have moved since.

#include <cstdint>
#include <optional>

namespace corvaline {

class HostFocusBoundaryCaptureFence final {
public:
    struct Snapshot {
        uint64_t globalGeneration = 0;
        uint64_t processGeneration = 0;
        bool operator==(const Snapshot&) const = default;
    };

    HostFocusBoundaryCaptureFence() = delete;

    // A process without an entry reads as generation 0.
    static Snapshot snapshot(int32_t processIdentifier);
    // Advances the global generation and, for a positive process identifier, the process's;
    // answers the snapshot of that process (of process 0 when absent).
    static Snapshot recordBoundary(std::optional<int32_t> processIdentifier);
};

}  // namespace corvaline
