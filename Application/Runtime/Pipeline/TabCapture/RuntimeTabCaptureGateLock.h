#pragma once

// The Tab capture gate's lock guard, for the gate's own sources. It holds the gate's lock for its
// scope; debug builds assert that the taker is not gate code running under it. A section that may
// have changed held input asks for deliverPendingOnRelease(): on leaving the scope the guard
// enforces the held-input bounds, takes the pending work, releases the lock and only then hands
// the work to the delivery queue, so nothing is delivered under the lock.

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline::tabcapture {

class SCOPED_CAPABILITY GateLock final {
public:
    // The analysis cannot follow the lock through the guard's reference to its gate; callers
    // see the acquire and the release.
    explicit GateLock(RuntimeTabCaptureGate& gate) ACQUIRE(gate.lock_) NO_THREAD_SAFETY_ANALYSIS;
    ~GateLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS;
    GateLock(const GateLock&) = delete;
    GateLock& operator=(const GateLock&) = delete;

    void deliverPendingOnRelease() { deliversPending_ = true; }

private:
    RuntimeTabCaptureGate& gate_;
    bool deliversPending_ = false;
};

}  // namespace corvaline::tabcapture
