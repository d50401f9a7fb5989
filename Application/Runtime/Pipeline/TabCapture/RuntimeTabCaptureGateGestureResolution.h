#pragma once

// The Tab capture gate's gesture resolution: held input in arrival order, the key gestures the
// gate consumed, and the identities of key-downs released to the main thread, by what became of
// them. The gate holds it under its own lock; only the gate uses it.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInput.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvaline::tabcapture {

struct GestureResolution {
    using IdentitySet = std::unordered_set<OrderedMutationIdentity, OrderedMutationIdentityHash>;

    // Held input, in the order typed.
    std::vector<OrderedInputIntent> intents;
    std::unordered_map<KeyboardGestureID, ConsumedKeyboardGesture> consumedGestures;
    // Text mutations released to the main thread and not yet finished, in order.
    std::vector<OrderedMutationIdentity> mutationIdentitiesInFlight;
    IdentitySet prefixPreservingIdentitiesInFlight;
    IdentitySet semanticIdentitiesAwaitingProcessing;
    IdentitySet invalidatedIdentities;

    // The delivery's key-downs will not be asked about again.
    void forgetInvalidatedIdentitiesOf(const RuntimeOrderedInputDelivery& delivery);
};

}  // namespace corvaline::tabcapture
