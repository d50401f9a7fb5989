#pragma once

// The context of one started tap, which the tap's callback works with: forwarding to the
// bridge's current handlers, the capture switches, and the admission of callbacks, which a
// re-enable holds at the door while it drains the ones in flight and a quarantine closes.

#include "InputEvents/Implementation/InputTapBridge.h"
#include "InputEvents/Implementation/KeyboardGestureTracker.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace corvaline {

class InputTapBridge::CallbackWrapper final {
public:
    // Taken at admission: work done under it is done only while its recovery generation is
    // still the context's current one.
    struct CaptureCallbackLease {
        bool keyboardGestureTracking = false;
        bool pointerCapture = false;
        uint64_t tapRecoveryGeneration = 0;
    };

    struct KeyboardResolution {
        KeystrokeEventDisposition disposition = KeystrokeEventDisposition::passThroughAndEmit;
        bool emitted = false;
    };

    CallbackWrapper(std::weak_ptr<InputTapBridge> bridge,
                    std::shared_ptr<KeyboardGestureTracker> keyboardGestureTracker,
                    std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization);
    CallbackWrapper(const CallbackWrapper&) = delete;
    CallbackWrapper& operator=(const CallbackWrapper&) = delete;

    // MARK: Forwarding, any thread
    //
    // Each reads the bridge's current handler under its lock and calls it after; without the
    // bridge or the handler it answers what an absent handler means.

    PointerEventDisposition pointerEventDispositionProvider(const PointerEventReplay& replay) const;
    PointerEventReplay pointerEventOrderer(const PointerEventReplay& replay) const;
    bool onPointerEvent(const PointerEventObservation& observation) const;
    void onTapDisabled(PointerCaptureCancellationReason reason) const;

    // MARK: The callback's side

    // Absent when callbacks are no longer admitted; the event then passes untouched. Waits while
    // a re-enable holds admission.
    std::optional<CaptureCallbackLease> admit();
    void finish();

    // Capture is authorized; when not, the tracker forgets every open gesture.
    bool authorizeKeyboardGestureTracking();

    // Emits a keystroke while the lease is current; answers whether it was emitted.
    bool emitKeystroke(const KeystrokeEvent& keystroke, const CaptureCallbackLease& lease);
    // Tracks the key while the lease is current; absent when it is stale.
    std::optional<KeyboardGestureTracker::Tracked> track(const CaptureCallbackLease& lease, uint16_t keyCode,
                                                         const KeyboardEventPhase& phase, bool requiresHIDReplay,
                                                         std::optional<bool> modifierIsActive);
    // Outer absent: the lease is stale. Inner absent: capture is not authorized.
    std::optional<std::optional<KeyboardResolution>> resolveKeyboardEvent(const KeyboardEventCapture& capture,
                                                                          const CaptureCallbackLease& lease);
    std::optional<std::optional<PointerEventDisposition>> resolvePointerEvent(const PointerEventReplay& replay,
                                                                              const CaptureCallbackLease& lease);
    bool deliverPointerEvent(const PointerEventObservation& observation, const CaptureCallbackLease& lease);

    // The thread that services the tap, where host deliveries are recorded after the callback.
    void setTapThread(const std::shared_ptr<RunLoopThread>& thread);
    std::shared_ptr<RunLoopThread> tapThread() const;

    const std::shared_ptr<KeyboardGestureTracker>& keyboardGestureTracker() const { return keyboardGestureTracker_; }

    // MARK: The bridge's side

    // Holds new callbacks at the door, advances the recovery generation, waits for the ones in
    // flight and answers the focus-boundary cut taken then.
    HostFocusBoundaryCaptureFence::Snapshot suspendAdmissionAndDrain();
    void resumeAdmission();
    // Admits nothing more and waits up to `timeout` for callbacks in flight (a callback stuck
    // in the provider holds the lifecycle lock, so taking it counts against the time too);
    // answers whether they all finished. Then turns both capture switches off.
    //
    // From inside one of this context's own callbacks (the bridge's last reference can go in a
    // handler, and its end then quarantines the tap from there) the lifecycle lock is already
    // the caller's and its callback cannot finish while it waits: nothing is waited for, and the
    // answer is whether any callback besides the caller's own is in flight.
    bool closeAdmission(std::chrono::nanoseconds timeout);

private:
    // Marks the lifecycle lock as held by the current thread while caller code runs under it.
    struct LifecycleLockScope {
        explicit LifecycleLockScope(const CallbackWrapper* context);
        ~LifecycleLockScope();
        LifecycleLockScope(const LifecycleLockScope&) = delete;
        LifecycleLockScope& operator=(const LifecycleLockScope&) = delete;
        const CallbackWrapper* previous;
    };
    bool currentThreadHoldsLifecycleLock() const;

    // Runs `body` under the lifecycle lock while the lease is current; nothing once a re-enable
    // has begun since its admission.
    template <class Body>
    std::optional<std::invoke_result_t<Body&>> underLease(const CaptureCallbackLease& lease, Body body) {
        std::lock_guard guard(callbackLifecycleLock_);
        if (lease.tapRecoveryGeneration != tapRecoveryGeneration_) return std::nullopt;
        LifecycleLockScope held(this);
        return body();
    }

    // The bridge's keyboard provider and keystroke sink; none without the bridge.
    KeyboardDispositionProvider keyboardDispositionProvider() const;
    std::shared_ptr<TappedKeystrokeSink> keystrokeSink() const;
    KeyboardResolution keyboardResolution(const KeyboardEventCapture& capture) const;
    PointerEventDisposition pointerResolution(const PointerEventReplay& replay) const;

    const std::weak_ptr<InputTapBridge> bridge_;
    const std::shared_ptr<KeyboardGestureTracker> keyboardGestureTracker_;
    const std::shared_ptr<EventPostAuthorizationState> eventPostAuthorization_;

    Mutex gestureTrackingLock_;
    bool isKeyboardGestureTrackingEnabled_ GUARDED_BY(gestureTrackingLock_) = true;
    Mutex pointerCaptureLock_;
    bool isPointerCaptureEnabledStorage_ GUARDED_BY(pointerCaptureLock_) = true;

    // Timed, because a callback holds it while the disposition provider runs: a quarantine must
    // not wait for a stuck provider beyond its deadline.
    std::timed_mutex callbackLifecycleLock_;
    std::condition_variable_any callbackLifecycle_;
    // Cleared by a quarantine even when it cannot take the lock; read under it.
    std::atomic<bool> acceptsCaptureCallbacks_{true};
    bool tapRecoveryAdmissionSuspended_ = false;
    int64_t activeCaptureCallbackCount_ = 0;
    uint64_t tapRecoveryGeneration_ = 0;

    mutable Mutex tapThreadLock_;
    std::weak_ptr<RunLoopThread> tapThread_ GUARDED_BY(tapThreadLock_);
};

}  // namespace corvaline
