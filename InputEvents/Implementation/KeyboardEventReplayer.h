#pragma once

// Re-creating consumed events from their stored copies so that they can be posted again,
// marked as this system's own so that the tap lets them pass.

#include "InputEvents/Models/KeyboardEventReplay.h"
#include "InputEvents/Models/PointerEvent.h"

#include <functional>
#include <optional>

namespace corvaline {

// One re-created, checked and marked event, ready to go to its destination.
struct PreparedKeyboardEventReplay {
    std::function<void()> post;
};

struct KeyboardEventReplayer {
    KeyboardEventReplayer() = delete;

    // Absent when the copy cannot be re-created, does not match what was captured (type, key
    // code, the keystroke to emit), or has no valid destination.
    static std::optional<PreparedKeyboardEventReplay> prepare(const KeyboardEventReplayDelivery& delivery);

    // Posts a pointer record's copy at the HID level without any lock or authorization; answers
    // whether it was posted. Nothing in the system uses it.
    static bool post(const PointerEventReplay& replay);
};

}  // namespace corvaline
