#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"

#include "InputEvents/Implementation/CaptureGenerations.h"

namespace corvaline {

namespace {

struct Table {
    CaptureGenerations captures;
    CaptureGenerations dispositions;

    HostPhysicalInputCaptureFence::Snapshot snapshot(int32_t processIdentifier) const {
        return {
            .globalCapturedGeneration = captures.global(),
            .globalDispositionGeneration = dispositions.global(),
            .processCapturedGeneration = captures.processOrZero(processIdentifier),
            .processDispositionGeneration = dispositions.processOrZero(processIdentifier),
        };
    }
};

Locked<Table>& table() { return captureFenceTable<Table>(); }

}  // namespace

HostPhysicalInputCaptureFence::Snapshot HostPhysicalInputCaptureFence::State::recordCapture(
    std::optional<int32_t> processIdentifier) {
    return table().withLock([&](Table& fence) {
        fence.captures.advance(processIdentifier);
        return fence.snapshot(processIdentifier.value_or(0));
    });
}

void HostPhysicalInputCaptureFence::State::recordDispositionResolved(std::optional<int32_t> processIdentifier) {
    table().withLock([&](Table& fence) { fence.dispositions.advance(processIdentifier); });
}

HostPhysicalInputCaptureFence::Snapshot HostPhysicalInputCaptureFence::snapshot(int32_t processIdentifier) {
    return table().withLock([&](const Table& fence) { return fence.snapshot(processIdentifier); });
}

bool HostPhysicalInputCaptureFence::runIfStable(const Snapshot& snapshot, int32_t processIdentifier,
                                                const std::function<void()>& body) {
    return table().withLock([&](const Table& fence) {
        if (!snapshot.isSettled() || fence.snapshot(processIdentifier) != snapshot) return false;
        body();
        return true;
    });
}

bool HostPhysicalInputCaptureFence::dispositionHasResolved(const Snapshot& snapshot, int32_t processIdentifier) {
    return table().withLock([&](const Table& fence) {
        return fence.dispositions.global() >= snapshot.globalCapturedGeneration &&
               fence.dispositions.processOrZero(processIdentifier) >= snapshot.processCapturedGeneration;
    });
}

}  // namespace corvaline
