#pragma once

// The Tab capture gate's buffered plain Tabs: the repeats that wait for the accepted draft's
// proof, the one the main thread claimed, and whether plain Tabs are swallowed meanwhile. The gate
// holds it under its own lock; only the gate uses it.

#include "Application/Runtime/Pipeline/RuntimeTabCaptureGateHeldInput.h"
#include "Application/Runtime/Pipeline/RuntimeTabCaptureGateRecords.h"

#include <optional>
#include <vector>

namespace corvaline::tabcapture {

struct BufferedTabs {
    // Plain-Tab repeats in arrival order, each waiting to be claimed by the main thread.
    std::vector<RuntimeBufferedPlainTabRepeat> repeats;
    // The repeat the main thread claimed, its acceptance in flight until it finishes.
    std::optional<ClaimedTabRepeat> claimed;
    // Whether the next plain Tab may be buffered as a repeat rather than swallowed.
    bool canBufferRepeat = false;
    // Plain Tabs to the target are swallowed until the capture state changes.
    bool swallowsUntilCaptureStateChanges = false;
    // The swallowing ends once the captured Tabs drain instead.
    bool releasesSwallowWhenCapturedTabsDrain = false;
};

}  // namespace corvaline::tabcapture
