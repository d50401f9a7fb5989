#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

#include "Platform/Core/NoDestructor.h"

#include "Platform/Core/Generation.h"
#include "InputEvents/Models/KeystrokeEvent.h"

#include <map>
#include <mutex>
#include <set>

namespace corvaline {

namespace {

using GenerationMap = std::map<int32_t, uint64_t>;
using PendingMap = std::map<int32_t, std::set<uint64_t>>;

struct Table {
    std::mutex lock;
    GenerationMap latestGenerationByProcessIdentifier;
    GenerationMap latestHostDeliveryByProcessIdentifier;
    GenerationMap latestRuntimeResolutionByProcessIdentifier;
    PendingMap pendingHostDeliveryGenerationsByProcessIdentifier;
    PendingMap pendingRuntimeResolutionGenerationsByProcessIdentifier;

    static std::optional<uint64_t> lookup(const GenerationMap& map, int32_t processIdentifier) {
        auto found = map.find(processIdentifier);
        if (found == map.end()) return std::nullopt;
        return found->second;
    }

    HostTextMutationCaptureFence::Snapshot snapshotLocked(int32_t processIdentifier) const {
        return {
            .capturedGeneration = lookup(latestGenerationByProcessIdentifier, processIdentifier),
            .hostDeliveryGeneration =
                lookup(latestHostDeliveryByProcessIdentifier, processIdentifier),
            .runtimeResolutionGeneration =
                lookup(latestRuntimeResolutionByProcessIdentifier, processIdentifier),
        };
    }
};

// Created on first use and never freed: the tap thread may record while the process exits.
Table& table() {
    static NoDestructor<Table> shared;
    return *shared;
}

// Advances `resolved` for the process to `generation` when that continues it, draining the
// pending generations that follow; parks a generation that arrives ahead of its turn.
void advanceContiguously(GenerationMap& resolved, PendingMap& pending, uint64_t generation,
                         int32_t processIdentifier) {
    auto current = resolved.find(processIdentifier);
    bool continues = current == resolved.end() ? generation == 1 : generation == current->second + 1;
    bool covered = current == resolved.end() ? generation == 0 : generation <= current->second;
    if (covered) return;
    if (!continues) {
        pending[processIdentifier].insert(generation);
        return;
    }
    uint64_t reached = generation;
    auto parked = pending.find(processIdentifier);
    if (parked != pending.end()) {
        auto& waiting = parked->second;
        while (waiting.erase(reached + 1) == 1) ++reached;
        if (waiting.empty()) pending.erase(parked);
    }
    resolved[processIdentifier] = reached;
}

}  // namespace

uint64_t HostTextMutationCaptureFence::State::recordMutation(int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    auto [entry, inserted] = fence.latestGenerationByProcessIdentifier.try_emplace(processIdentifier, 0);
    entry->second = nextGeneration(entry->second);
    return entry->second;
}

std::optional<uint64_t> HostTextMutationCaptureFence::latestGeneration(int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    return Table::lookup(fence.latestGenerationByProcessIdentifier, processIdentifier);
}

std::optional<uint64_t> HostTextMutationCaptureFence::latestHostDeliveryGeneration(
    int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    return Table::lookup(fence.latestHostDeliveryByProcessIdentifier, processIdentifier);
}

std::optional<uint64_t> HostTextMutationCaptureFence::latestRuntimeResolutionGeneration(
    int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    return Table::lookup(fence.latestRuntimeResolutionByProcessIdentifier, processIdentifier);
}

HostTextMutationCaptureFence::Snapshot HostTextMutationCaptureFence::snapshot(
    int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    return fence.snapshotLocked(processIdentifier);
}

bool HostTextMutationCaptureFence::runIfStable(const Snapshot& snapshot, int32_t processIdentifier,
                                               const std::function<void()>& body) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    if (fence.snapshotLocked(processIdentifier) != snapshot) return false;
    body();
    return true;
}

void HostTextMutationCaptureFence::recordHostDelivery(uint64_t generation,
                                                      int32_t processIdentifier) {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    advanceContiguously(fence.latestHostDeliveryByProcessIdentifier,
                        fence.pendingHostDeliveryGenerationsByProcessIdentifier, generation,
                        processIdentifier);
}

void HostTextMutationCaptureFence::recordRuntimeResolution(const KeystrokeEvent& keystroke) {
    recordRuntimeResolution(keystroke.hostTextMutationGeneration, keystroke.targetProcessIdentifier);
}

void HostTextMutationCaptureFence::recordRuntimeResolution(
    std::optional<uint64_t> generation, std::optional<int32_t> processIdentifier) {
    if (!generation || !processIdentifier) return;
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    advanceContiguously(fence.latestRuntimeResolutionByProcessIdentifier,
                        fence.pendingRuntimeResolutionGenerationsByProcessIdentifier, *generation,
                        *processIdentifier);
}

void HostTextMutationCaptureFence::reconcileAfterPipelineStop() {
    auto& fence = table();
    std::lock_guard guard(fence.lock);
    for (const auto& [processIdentifier, latest] : fence.latestGenerationByProcessIdentifier) {
        fence.latestRuntimeResolutionByProcessIdentifier[processIdentifier] = latest;
    }
    fence.pendingRuntimeResolutionGenerationsByProcessIdentifier.clear();
}

}  // namespace corvaline
