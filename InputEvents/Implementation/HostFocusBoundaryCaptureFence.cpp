#include "InputEvents/Implementation/HostFocusBoundaryCaptureFence.h"

#include "Platform/Core/NoDestructor.h"

#include "Platform/Core/Generation.h"

#include <map>
#include <mutex>

namespace corvaline {

namespace {

struct Table {
    std::mutex lock;
    uint64_t globalGeneration = 0;
    std::map<int32_t, uint64_t> generationByProcessIdentifier;

    HostFocusBoundaryCaptureFence::Snapshot snapshotLocked(int32_t processIdentifier) const {
        auto found = generationByProcessIdentifier.find(processIdentifier);
        return {.globalGeneration = globalGeneration,
                .processGeneration = found == generationByProcessIdentifier.end() ? 0 : found->second};
    }
};

// Created on first use and never freed: the tap thread may record while the process exits.
Table& table() {
    static NoDestructor<Table> shared;
    return *shared;
}

}  // namespace

HostFocusBoundaryCaptureFence::Snapshot HostFocusBoundaryCaptureFence::snapshot(
    int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    return fence.snapshotLocked(processIdentifier);
}

HostFocusBoundaryCaptureFence::Snapshot HostFocusBoundaryCaptureFence::recordBoundary(
    std::optional<int32_t> processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    fence.globalGeneration = nextGeneration(fence.globalGeneration);
    if (processIdentifier && *processIdentifier > 0) {
        auto& generation = fence.generationByProcessIdentifier[*processIdentifier];
        generation = nextGeneration(generation);
    }
    return fence.snapshotLocked(processIdentifier.value_or(0));
}

}  // namespace corvaline
