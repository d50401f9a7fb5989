#pragma once

// Groups key events into gestures: a key's press, its autorepeats and its release share one
// identifier, as do a modifier's activation and release. A consumed key's gesture also says
// whether its replay must go back in at the HID level, so that a key-up follows its key-down
// there.
//
// Shared by the input monitor, the tap bridge and the tap callback; any thread.

#include "InputEvents/Models/KeyboardEventReplay.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <cstdint>
#include <map>
#include <optional>

namespace corvaline {

// Process-wide identities of gesture trackers, so identifiers of two trackers never collide.
struct KeyboardGestureSourceIdentifier {
    KeyboardGestureSourceIdentifier() = delete;
    // 1 for the first tracker of the process; never 0.
    static uint64_t next();
};

class KeyboardGestureTracker final {
public:
    struct ActiveGesture {
        KeyboardGestureID id;
        bool requiresHIDReplay = false;
    };

    struct Tracked {
        KeyboardGestureID id;
        bool closesGesture = false;
        bool requiresHIDReplay = false;
        bool operator==(const Tracked&) const = default;
    };

    // Takes the next source identifier.
    KeyboardGestureTracker();
    KeyboardGestureTracker(const KeyboardGestureTracker&) = delete;
    KeyboardGestureTracker& operator=(const KeyboardGestureTracker&) = delete;

    uint64_t sourceIdentifier() const { return sourceIdentifier_; }

    // `modifierIsActive` matters for flags-changed events only: whether the modifier key went
    // down (absent when the event does not tell).
    Tracked track(uint16_t keyCode, const KeyboardEventPhase& phase, bool requiresHIDReplay,
                  std::optional<bool> modifierIsActive);

    // Capture was found not authorized: no open gesture can be trusted to close.
    void forgetActiveGestures();

private:
    KeyboardGestureID issueLocked() REQUIRES(lock_);
    Tracked closeLocked(std::map<uint16_t, ActiveGesture>::iterator open) REQUIRES(lock_);

    Mutex lock_;
    const uint64_t sourceIdentifier_;
    uint64_t nextGestureID_ GUARDED_BY(lock_) = 0;
    std::map<uint16_t, ActiveGesture> activeGestureByKeyCode_ GUARDED_BY(lock_);
};

}  // namespace corvaline
