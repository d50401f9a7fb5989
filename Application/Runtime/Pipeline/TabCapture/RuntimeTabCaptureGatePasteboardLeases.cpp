#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGatePasteboardLeases.h"

#include "Platform/Core/Generation.h"

namespace corvaline::tabcapture {

std::optional<uint64_t> PasteboardLeaseTable::open() {
    MutexLock lock(mutex_);
    if (!openLeaseIDs_.empty()) return std::nullopt;
    lastLeaseID_ = nextGeneration(lastLeaseID_);
    openLeaseIDs_.insert(lastLeaseID_);
    return lastLeaseID_;
}

PasteboardLeaseTable::Finished PasteboardLeaseTable::finish(uint64_t leaseID) {
    MutexLock lock(mutex_);
    const bool wasOpen = openLeaseIDs_.erase(leaseID) > 0;
    return Finished{.wasOpen = wasOpen, .othersRemainOpen = !openLeaseIDs_.empty()};
}

void PasteboardLeaseTable::finishAll() {
    MutexLock lock(mutex_);
    openLeaseIDs_.clear();
}

bool PasteboardLeaseTable::isAnyOpen() const {
    MutexLock lock(mutex_);
    return !openLeaseIDs_.empty();
}

bool PasteboardLeaseTable::isCurrent(uint64_t leaseID) const {
    MutexLock lock(mutex_);
    return openLeaseIDs_.size() == 1 && openLeaseIDs_.contains(leaseID);
}

}  // namespace corvaline::tabcapture
