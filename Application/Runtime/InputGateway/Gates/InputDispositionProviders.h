#pragma once

// What the input controller plugs into the event source and the Tab capture gate: the keyboard
// and pointer disposition providers, which the event tap calls on its own thread for every
// captured event, and the replay-authorization provider and ordered-delivery handler, which the
// gate calls on its delivery queue (the handler under the gate's lock).
//
// The decisions belong to the gate; the providers fix the order in which they ask it and add
// the suspension block and the clipboard commands. None of them holds the controller, and none
// may wait for the main thread: apart from the gate's own operations they read one
// lock-protected flag and lower-case at most one short string.

#include "Application/Runtime/InputGateway/Gates/PointerDragDeliveryCaptureRegistry.h"
#include "Application/Runtime/InputGateway/InputGateDependencies.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "InputEvents/Protocols/KeystrokeEventSource.h"

#include <memory>

namespace corvaline {

class InputDispositionProviders final {
public:
    InputDispositionProviders() = delete;

    static KeystrokeEventSource::KeyboardDispositionProvider keyboardDispositionProvider(
        std::shared_ptr<RuntimeTabCaptureGate> gate, RuntimeInputCaptureLease captureLease,
        std::shared_ptr<InputSuspensionState> inputSuspensionState);
    // Every pointer event is registered for drag pairing before the gate decides.
    static KeystrokeEventSource::PointerDispositionProvider pointerDispositionProvider(
        std::shared_ptr<RuntimeTabCaptureGate> gate, RuntimeInputCaptureLease captureLease,
        std::shared_ptr<PointerDragDeliveryCaptureRegistry> registry);

    // The source is held weakly: the gate it is registered on outlives nothing it does not own.
    static RuntimeTabCaptureGate::ReplayAuthorizationProvider replayAuthorizationProvider(
        std::weak_ptr<KeystrokeEventSource> eventSource);
    // True when the delivery is finished (posted, or dropped by rule); false when it failed and
    // the gate keeps it for a retry. A held pointer event is registered just before it is posted
    // again; a dropped one ends its gesture, a failed one is taken back.
    static RuntimeTabCaptureGate::OrderedInputDeliveryHandler orderedInputDeliveryHandler(
        std::weak_ptr<KeystrokeEventSource> eventSource, std::shared_ptr<PointerDragDeliveryCaptureRegistry> registry);

    // The reset reason of a gate barrier ("orderedInputCapacityExceeded", ...).
    static std::string barrierResetReason(RuntimeOrderedInputResetReason reason);
};

}  // namespace corvaline
