#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

#include "InputEvents/Implementation/CaptureGenerations.h"
#include "InputEvents/Models/KeystrokeEvent.h"

#include <map>
#include <set>

namespace corvaline {

namespace {

// How far each process's generations have been resolved without a gap, and the generations
// that arrived ahead of their turn.
struct ContiguousGenerations {
    std::map<int32_t, uint64_t> reached;
    std::map<int32_t, std::set<uint64_t>> pending;

    std::optional<uint64_t> of(int32_t processIdentifier) const {
        const auto found = reached.find(processIdentifier);
        if (found == reached.end()) return std::nullopt;
        return found->second;
    }

    // Advances the process to `generation` when that continues it, draining the parked
    // generations that follow; parks a generation that arrives ahead of its turn.
    void resolve(uint64_t generation, int32_t processIdentifier) {
        const auto current = reached.find(processIdentifier);
        const bool continues = current == reached.end() ? generation == 1 : generation == current->second + 1;
        const bool covered = current == reached.end() ? generation == 0 : generation <= current->second;
        if (covered) return;
        if (!continues) {
            pending[processIdentifier].insert(generation);
            return;
        }
        uint64_t furthest = generation;
        if (const auto parked = pending.find(processIdentifier); parked != pending.end()) {
            auto& waiting = parked->second;
            while (waiting.erase(furthest + 1) == 1) ++furthest;
            if (waiting.empty()) pending.erase(parked);
        }
        reached[processIdentifier] = furthest;
    }
};

struct Table {
    CaptureGenerations mutations;
    ContiguousGenerations hostDeliveries;
    ContiguousGenerations runtimeResolutions;

    HostTextMutationCaptureFence::Snapshot snapshot(int32_t processIdentifier) const {
        return {
            .capturedGeneration = mutations.process(processIdentifier),
            .hostDeliveryGeneration = hostDeliveries.of(processIdentifier),
            .runtimeResolutionGeneration = runtimeResolutions.of(processIdentifier),
        };
    }
};

Locked<Table>& table() { return captureFenceTable<Table>(); }

}  // namespace

uint64_t HostTextMutationCaptureFence::State::recordMutation(int32_t processIdentifier) {
    return table().withLock([&](Table& fence) { return fence.mutations.advanceProcess(processIdentifier); });
}

std::optional<uint64_t> HostTextMutationCaptureFence::latestGeneration(int32_t processIdentifier) {
    return table().withLock([&](const Table& fence) { return fence.mutations.process(processIdentifier); });
}

std::optional<uint64_t> HostTextMutationCaptureFence::latestHostDeliveryGeneration(int32_t processIdentifier) {
    return table().withLock([&](const Table& fence) { return fence.hostDeliveries.of(processIdentifier); });
}

std::optional<uint64_t> HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(int32_t processIdentifier) {
    return table().withLock([&](const Table& fence) { return fence.runtimeResolutions.of(processIdentifier); });
}

HostTextMutationCaptureFence::Snapshot HostTextMutationCaptureFence::snapshot(int32_t processIdentifier) {
    return table().withLock([&](const Table& fence) { return fence.snapshot(processIdentifier); });
}

bool HostTextMutationCaptureFence::runIfStable(const Snapshot& snapshot, int32_t processIdentifier,
                                               const std::function<void()>& body) {
    return table().withLock([&](const Table& fence) {
        if (fence.snapshot(processIdentifier) != snapshot) return false;
        body();
        return true;
    });
}

void HostTextMutationCaptureFence::recordHostDelivery(uint64_t generation, int32_t processIdentifier) {
    table().withLock([&](Table& fence) { fence.hostDeliveries.resolve(generation, processIdentifier); });
}

void HostTextMutationCaptureFence::recordRuntimeResolution(const KeystrokeEvent& keystroke) {
    recordRuntimeResolution(keystroke.hostTextMutationGeneration, keystroke.targetProcessIdentifier);
}

void HostTextMutationCaptureFence::recordRuntimeResolution(std::optional<uint64_t> generation,
                                                           std::optional<int32_t> processIdentifier) {
    if (!generation || !processIdentifier) return;
    table().withLock([&](Table& fence) { fence.runtimeResolutions.resolve(*generation, *processIdentifier); });
}

void HostTextMutationCaptureFence::reconcileAfterPipelineStop() {
    table().withLock([](Table& fence) {
        for (const auto& [processIdentifier, latest] : fence.mutations.processes()) {
            fence.runtimeResolutions.reached[processIdentifier] = latest;
        }
        fence.runtimeResolutions.pending.clear();
    });
}

}  // namespace corvaline
