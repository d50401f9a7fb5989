#pragma once

// Everything the Tab capture gate's lock guards: the gate's parts, each of which keeps its own
// rules, and the procedures that cross them and that several of the gate's operations share. The
// gate holds it as one field under its lock, so the compiler checks that every use holds it; none
// of its operations takes that lock (failing open takes the pasteboard lease table's inside it).
// Only the gate uses it.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateAcceptanceEpoch.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateAcceptanceWait.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateBufferedTabs.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateCapturedTabs.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateDeliveryRegistration.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateGestureResolution.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHandBack.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateHeldInputBounds.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateMutationIdentities.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateOrderedDelivery.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGatePasteboardLeases.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGateVisibleAcceptance.h"
#include "InputEvents/Models/EventDispositions.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace corvaline::tabcapture {

// Marks code that runs under a gate's lock and must not call back into that gate (the delivery
// handler, a display mutation, invalidation tokens); the gate's lock guard asserts it in debug
// builds.
class CallOutScope final {
public:
    explicit CallOutScope(const void* gate);
    ~CallOutScope();
    CallOutScope(const CallOutScope&) = delete;
    CallOutScope& operator=(const CallOutScope&) = delete;

    static bool isCallingOut(const void* gate);

private:
    const void* previous_;
};

// What a locked section leaves for the delivery queue: taken under the lock, submitted after it
// is released.
struct PendingDelivery {
    std::vector<RuntimeOrderedInputDelivery> handBack;
    std::vector<OrderedDeliveryWork> work;
    std::optional<RuntimeOrderedInputBarrierResolution> resolution;
    std::shared_ptr<const BarrierResolutionHandler> barrierHandler;
};

// Whether a capture reset or a clear also hands held text on.
enum class TextFlush : uint8_t {
    // Held keys are replayed without their key-downs.
    withoutEmission,
    // Held keys are replayed as they were held.
    emittingReplayedEvents,
};

class GateState final {
public:
    // `pasteboardLeases` has its own lock, taken inside the gate's; `gate` names the gate for
    // the call-out checks.
    GateState(HeldInputBounds bounds, PasteboardLeaseTable& pasteboardLeases, const void* gate);

    // The parts, in the order of the gate's state model.
    VisibleAcceptance visible;
    CapturedTabs captured;
    BufferedTabs buffered;
    GestureResolution gestures;
    MutationIdentities mutations;
    DeliveryRegistration registration;
    OrderedDelivery delivery;
    AcceptanceInFlight inFlight;
    AcceptanceResolutionWait wait;
    AcceptanceEpoch epoch;
    HeldInputFailOpen failOpen;
    HeldInputHandBack handBack;
    HeldInputStallWatch stallWatch;

    const HeldInputBounds& bounds() const { return bounds_; }

    // --- What holds input, and the shared procedures (RuntimeTabCaptureGate.cpp) ---
    // A lease of the current registration, while the gate has not failed open.
    bool isLeaseCurrent(RuntimeInputCaptureLease lease) const;
    // A captured Tab or a buffered repeat is pending.
    bool isAcceptancePending() const { return captured.isPending() || buffered.isPending(); }
    bool hasUnpostedAcceptancePhysicalBarrier() const;
    bool hasPhysicalInputBarrier() const;
    bool hasOrderedInputBarrier() const;
    // Whether held input is ahead of the next plain Tab: any ordered-input barrier.
    BufferedTabs::HeldInput heldInput() const;
    // Fires the tokens registered for the epoch left, marked as a call out.
    void advanceAcceptanceEpoch();
    // After a pointer event the held text and the text mutations in flight are left as they are.
    enum class CaptureReset : uint8_t { full,
                                        afterPointerEvent };
    void performCaptureReset(CaptureReset reset);
    // While revoked ghost text is still drawn: refuses the capture change, swallows plain Tabs
    // and answers true.
    bool applyRevokedDisplayGuard();
    // The key-down becomes the one captured Tab, accepting `token` under the current epoch; its
    // semantic event waits to be processed (RuntimeTabCaptureGate+CapturedTabAcceptance.cpp).
    void captureOnlyTab(KeyboardGestureID gestureID, const KeystrokeEvent& keyDown, const SuggestionAcceptanceToken& token);

    // --- Boundaries (RuntimeTabCaptureGate+Boundaries.cpp) ---
    void terminalizeKeyboardInputForBoundary();
    // The gestures of every pending acceptance, or of the buffered repeats, are resolved as
    // accepted; the latter also drops the repeats.
    void consumeAutocompleteGestures();
    void consumeBufferedAutocompleteIntents();
    void flushQueuedText(TextFlush flush);
    void applyPhysicalEmpty();
    void clear();

    // --- Ordered delivery (RuntimeTabCaptureGate+OrderedDelivery.cpp) ---
    void enforceOrderedInputCapacity();
    void drainOrderedInputIfReady();
    PendingDelivery takePendingDelivery();

    // --- Held-input bounds (RuntimeTabCaptureGate+HeldInputBounds.cpp) ---
    bool isHeldInputStalled() const;
    // Fails open at the limit; the delay of a watchdog to schedule while held input is stalled.
    std::optional<std::chrono::nanoseconds> enforceHeldInputBounds();
    void failOpenHeldInput();
    // Held input handed back after failing open is on its way and moving.
    bool isHandingBack() const;
    // The answer for a keyboard event while the gate has failed open or hands held input back;
    // none leaves the event to the usual questions.
    std::optional<KeystrokeEventDisposition> keyboardEventAfterFailOpen(const KeyboardEventCapture& capture);
    bool pointerEventAfterFailOpen(const PointerEventReplay& replay);

private:
    const HeldInputBounds bounds_;
    PasteboardLeaseTable& pasteboardLeases_;
    const void* const gate_;
};

}  // namespace corvaline::tabcapture
