#pragma once

// The Tab capture gate's buffered plain Tabs: the repeats that wait for the accepted draft's
// proof, the one the main thread claimed, and whether plain Tabs are swallowed meanwhile. The gate
// holds it under its own lock; only the gate uses it.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateRecords.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvaline::tabcapture {

struct BufferedTabs {
    // Whether held input is still ahead of the next plain Tab.
    enum class HeldInput : uint8_t { drained,
                                     ahead };
    enum class Swallowing : uint8_t {
        // Plain Tabs to the target reach the Tab decision.
        none,
        // They reach it, but held input is still ahead of them: no repeat is buffered meanwhile.
        noneBehindHeldInput,
        // They are swallowed until the capture state changes.
        untilCaptureStateChanges,
        // They are swallowed until the capture state changes or, unless an acceptance resolution
        // is awaited, until the held input ahead of them drains.
        untilHeldInputDrains,
    };

    // Plain-Tab repeats in arrival order, each waiting to be claimed by the main thread.
    std::vector<RuntimeBufferedPlainTabRepeat> repeats;
    // The repeat the main thread claimed, its acceptance in flight until it finishes.
    std::optional<ClaimedTabRepeat> claimed;
    // Whether the next plain Tab may be buffered as a repeat rather than swallowed.
    bool canBufferRepeat = false;
    Swallowing swallowing = Swallowing::none;

    // At most two repeats wait or are in flight.
    bool hasRepeatRoom() const { return repeats.size() + (claimed ? 1 : 0) < 2; }
    void dropRepeats() {
        claimed.reset();
        repeats.clear();
    }

    bool swallowsPlainTabs() const {
        return swallowing == Swallowing::untilCaptureStateChanges || swallowing == Swallowing::untilHeldInputDrains;
    }
    bool isBehindHeldInput() const {
        return swallowing == Swallowing::noneBehindHeldInput || swallowing == Swallowing::untilHeldInputDrains;
    }
    void swallowPlainTabs(HeldInput heldInput) {
        swallowing = heldInput == HeldInput::ahead ? Swallowing::untilHeldInputDrains : Swallowing::untilCaptureStateChanges;
    }
    void passPlainTabs(HeldInput heldInput) {
        swallowing = heldInput == HeldInput::ahead ? Swallowing::noneBehindHeldInput : Swallowing::none;
    }
    // These keep whether held input is ahead.
    void startSwallowing() { swallowPlainTabs(isBehindHeldInput() ? HeldInput::ahead : HeldInput::drained); }
    void stopSwallowing() { passPlainTabs(isBehindHeldInput() ? HeldInput::ahead : HeldInput::drained); }
    // Keeps whether plain Tabs are swallowed.
    void noteHeldInput(HeldInput heldInput) {
        if (swallowsPlainTabs()) {
            swallowPlainTabs(heldInput);
        } else {
            passPlainTabs(heldInput);
        }
    }
};

}  // namespace corvaline::tabcapture
