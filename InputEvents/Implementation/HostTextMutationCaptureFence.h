#pragma once

// Process-wide generations of keystrokes that may change a host application's text, per target
// process: the latest captured one, how far every captured keystroke has been delivered to the
// host, and how far the autocomplete runtime has resolved them. A read of the host's text may be
// committed when the captured generation it saw is covered by the delivery or resolution value
// it needs.

#include "InputEvents/Implementation/StableSection.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace corvaline {

struct KeystrokeEvent;

class HostTextMutationCaptureFence final {
public:
    struct Snapshot {
        std::optional<uint64_t> capturedGeneration;
        std::optional<uint64_t> hostDeliveryGeneration;
        std::optional<uint64_t> runtimeResolutionGeneration;
        bool operator==(const Snapshot&) const = default;
    };

    // Written by the event tap only.
    struct State {
        // Advances and answers the captured generation of a process (1 for its first).
        static uint64_t recordMutation(int32_t processIdentifier);
    };

    HostTextMutationCaptureFence() = delete;

    static std::optional<uint64_t> latestGeneration(int32_t processIdentifier);
    static std::optional<uint64_t> latestHostDeliveryGeneration(int32_t processIdentifier);
    static std::optional<uint64_t> latestRuntimeResolutionGeneration(int32_t processIdentifier);
    static Snapshot snapshot(int32_t processIdentifier);

    // Runs `body` under the fence's lock, and answers its result, only when the process's
    // current snapshot equals `snapshot`; answers nothing otherwise. The body must be short
    // and must not call this fence.
    template <class Body>
    static StableSectionResult<Body> withStableSnapshot(const Snapshot& snapshot,
                                                        int32_t processIdentifier, Body&& body) {
        return runStableSection(body, [&](const std::function<void()>& erased) {
            return runIfStable(snapshot, processIdentifier, erased);
        });
    }

    // Marks a keystroke's generation delivered to the host (or settled without delivery).
    // Generations delivered out of order wait until the ones before them are delivered too.
    static void recordHostDelivery(uint64_t generation, int32_t processIdentifier);

    // Marks a keystroke resolved by the autocomplete runtime, in the same contiguous way.
    // Nothing happens when the generation or the process is absent.
    static void recordRuntimeResolution(const KeystrokeEvent& keystroke);
    static void recordRuntimeResolution(std::optional<uint64_t> generation,
                                        std::optional<int32_t> processIdentifier);

    // Every captured keystroke counts as resolved by the runtime: called when the input pipeline
    // stops, so that keystrokes it will never resolve do not hold up later reads. Host delivery
    // is left alone.
    static void reconcileAfterPipelineStop();

private:
    static bool runIfStable(const Snapshot& snapshot, int32_t processIdentifier,
                            const std::function<void()>& body);
};

}  // namespace corvaline
