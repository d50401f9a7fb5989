#include "InputEvents/Implementation/KeyboardGestureTracker.h"

#include "Platform/Core/Generation.h"

namespace corvaline {

uint64_t KeyboardGestureSourceIdentifier::next() {
    static Mutex lock;
    static uint64_t nextValue = 0;
    MutexLock guard(lock);
    nextValue = nextGeneration(nextValue);
    return nextValue;
}

KeyboardGestureTracker::KeyboardGestureTracker()
    : sourceIdentifier_(KeyboardGestureSourceIdentifier::next()) {}

KeyboardGestureID KeyboardGestureTracker::issueLocked() {
    nextGestureID_ = nextGeneration(nextGestureID_);
    return {.sourceIdentifier = sourceIdentifier_, .rawValue = nextGestureID_};
}

KeyboardGestureTracker::Tracked KeyboardGestureTracker::track(uint16_t keyCode,
                                                              const KeyboardEventPhase& phase,
                                                              bool requiresHIDReplay,
                                                              std::optional<bool> modifierIsActive) {
    MutexLock guard(lock_);
    auto open = activeGestureByKeyCode_.find(keyCode);
    bool hasOpen = open != activeGestureByKeyCode_.end();

    if (const auto* keyDown = phase.as<KeyboardEventPhase::KeyDown>()) {
        if (keyDown->isAutorepeat && hasOpen) {
            return {.id = open->second.id, .closesGesture = false, .requiresHIDReplay = open->second.requiresHIDReplay};
        }
        auto id = issueLocked();
        activeGestureByKeyCode_[keyCode] = {.id = id, .requiresHIDReplay = requiresHIDReplay};
        return {.id = id, .closesGesture = false, .requiresHIDReplay = requiresHIDReplay};
    }

    if (phase.is<KeyboardEventPhase::FlagsChanged>()) {
        if (modifierIsActive == true) {
            auto id = issueLocked();
            activeGestureByKeyCode_[keyCode] = {.id = id, .requiresHIDReplay = true};
            return {.id = id, .closesGesture = false, .requiresHIDReplay = true};
        }
        // A modifier whose state the event does not tell (caps lock) is a gesture of its own.
        if (modifierIsActive == false && hasOpen) return closeLocked(open);
        return {.id = issueLocked(), .closesGesture = true, .requiresHIDReplay = true};
    }

    // A key-up closes the open gesture of its key; without one it stands alone.
    if (hasOpen) return closeLocked(open);
    return {.id = issueLocked(), .closesGesture = true, .requiresHIDReplay = requiresHIDReplay};
}

KeyboardGestureTracker::Tracked KeyboardGestureTracker::closeLocked(
    std::map<uint16_t, ActiveGesture>::iterator open) {
    ActiveGesture closed = open->second;
    activeGestureByKeyCode_.erase(open);
    return {.id = closed.id, .closesGesture = true, .requiresHIDReplay = closed.requiresHIDReplay};
}

void KeyboardGestureTracker::forgetActiveGestures() {
    MutexLock guard(lock_);
    activeGestureByKeyCode_.clear();
}

}  // namespace corvaline
