#pragma once

// The open protected pasteboard leases of the Tab capture gate. A lease is current only while it
// is the one lease open; the gate opens at most one at a time, and failing open drops them all.
// The table has its own lock so that a borrower can ask whether its lease is current without the
// gate's: it is taken alone or inside the gate's lock, never the other way round.

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <cstdint>
#include <optional>
#include <set>

namespace corvaline::tabcapture {

class PasteboardLeaseTable final {
public:
    // A new lease's identifier; none while another lease is open.
    std::optional<uint64_t> open() EXCLUDES(mutex_);

    struct Finished {
        bool wasOpen = false;
        bool othersRemainOpen = false;
    };
    Finished finish(uint64_t leaseID) EXCLUDES(mutex_);
    void finishAll() EXCLUDES(mutex_);

    bool isAnyOpen() const EXCLUDES(mutex_);
    bool isCurrent(uint64_t leaseID) const EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    uint64_t lastLeaseID_ GUARDED_BY(mutex_) = 0;
    std::set<uint64_t> openLeaseIDs_ GUARDED_BY(mutex_);
};

}  // namespace corvaline::tabcapture
