#pragma once

// Where the tap's callback hands each keystroke it emits: the ordered fan-out in the running
// system, a recorder in the tap's tests. Called on the tap thread, under the callback's lease,
// while the system waits for the tap's answer: it must not wait for anything that waits for the
// tap thread.

#include "InputEvents/Models/KeystrokeEvent.h"

namespace corvaline {

class TappedKeystrokeSink {
public:
    virtual ~TappedKeystrokeSink() = default;
    virtual void publishKeyboard(const KeystrokeEvent& keystroke) = 0;
};

}  // namespace corvaline
