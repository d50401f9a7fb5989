#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"

#include "InputEvents/Implementation/CaptureGenerations.h"

namespace corvaline {

namespace {

struct Table {
    CaptureGenerations boundaries;

    HostFocusBoundaryCaptureFence::Snapshot snapshot(int32_t processIdentifier) const {
        return {.globalGeneration = boundaries.global(),
                .processGeneration = boundaries.processOrZero(processIdentifier)};
    }
};

Locked<Table>& table() { return captureFenceTable<Table>(); }

}  // namespace

HostFocusBoundaryCaptureFence::Snapshot HostFocusBoundaryCaptureFence::snapshot(int32_t processIdentifier) {
    return table().withLock([&](const Table& fence) { return fence.snapshot(processIdentifier); });
}

HostFocusBoundaryCaptureFence::Snapshot HostFocusBoundaryCaptureFence::recordBoundary(
    std::optional<int32_t> processIdentifier) {
    return table().withLock([&](Table& fence) {
        fence.boundaries.advance(processIdentifier);
        return fence.snapshot(processIdentifier.value_or(0));
    });
}

}  // namespace corvaline
