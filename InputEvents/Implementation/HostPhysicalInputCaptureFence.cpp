#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"

#include "Platform/Core/NoDestructor.h"

#include "Platform/Core/Generation.h"

#include <map>
#include <mutex>

namespace corvaline {

namespace {

struct Table {
    std::mutex lock;
    uint64_t globalCapturedGeneration = 0;
    uint64_t globalDispositionGeneration = 0;
    std::map<int32_t, uint64_t> capturedGenerationByProcessIdentifier;
    std::map<int32_t, uint64_t> dispositionGenerationByProcessIdentifier;

    static uint64_t lookup(const std::map<int32_t, uint64_t>& map, int32_t processIdentifier) {
        auto found = map.find(processIdentifier);
        return found == map.end() ? 0 : found->second;
    }

    HostPhysicalInputCaptureFence::Snapshot snapshotLocked(int32_t processIdentifier) const {
        return {
            .globalCapturedGeneration = globalCapturedGeneration,
            .globalDispositionGeneration = globalDispositionGeneration,
            .processCapturedGeneration =
                lookup(capturedGenerationByProcessIdentifier, processIdentifier),
            .processDispositionGeneration =
                lookup(dispositionGenerationByProcessIdentifier, processIdentifier),
        };
    }
};

// Created on first use and never freed: the tap thread may record while the process exits.
Table& table() {
    static NoDestructor<Table> shared;
    return *shared;
}

}  // namespace

HostPhysicalInputCaptureFence::Snapshot HostPhysicalInputCaptureFence::State::recordCapture(
    std::optional<int32_t> processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    fence.globalCapturedGeneration = nextGeneration(fence.globalCapturedGeneration);
    if (processIdentifier && *processIdentifier > 0) {
        auto& generation = fence.capturedGenerationByProcessIdentifier[*processIdentifier];
        generation = nextGeneration(generation);
    }
    return fence.snapshotLocked(processIdentifier.value_or(0));
}

void HostPhysicalInputCaptureFence::State::recordDispositionResolved(
    std::optional<int32_t> processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    fence.globalDispositionGeneration = nextGeneration(fence.globalDispositionGeneration);
    if (processIdentifier && *processIdentifier > 0) {
        auto& generation = fence.dispositionGenerationByProcessIdentifier[*processIdentifier];
        generation = nextGeneration(generation);
    }
}

HostPhysicalInputCaptureFence::Snapshot HostPhysicalInputCaptureFence::snapshot(
    int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    return fence.snapshotLocked(processIdentifier);
}

bool HostPhysicalInputCaptureFence::runIfStable(const Snapshot& snapshot,
                                                int32_t processIdentifier,
                                                const std::function<void()>& body) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    if (!snapshot.isSettled() || fence.snapshotLocked(processIdentifier) != snapshot) return false;
    body();
    return true;
}

bool HostPhysicalInputCaptureFence::dispositionHasResolved(const Snapshot& snapshot,
                                                           int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    return fence.globalDispositionGeneration >= snapshot.globalCapturedGeneration &&
           Table::lookup(fence.dispositionGenerationByProcessIdentifier, processIdentifier) >=
               snapshot.processCapturedGeneration;
}

}  // namespace corvaline
