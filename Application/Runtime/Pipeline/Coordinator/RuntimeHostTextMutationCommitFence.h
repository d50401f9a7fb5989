#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

namespace corvaline {

// The host text-mutation fence a surface read was taken under: the pipeline commits what it read
// only while the host's fence still matches the snapshot.
struct RuntimeHostTextMutationCommitFence {
    int32_t processIdentifier = 0;
    HostTextMutationCaptureFence::Snapshot snapshot;

    bool operator==(const RuntimeHostTextMutationCommitFence&) const = default;
};

// Runs a session mutation's fenced step: inside the fence's stable snapshot when there is a
// fence, plainly otherwise. Absent when the fence moved, so the step did not run.
template <class Prepare>
std::optional<std::invoke_result_t<Prepare&>> prepareUnderCommitFence(
    const std::optional<RuntimeHostTextMutationCommitFence>& fence, Prepare& prepare) {
    if (!fence) return prepare();
    return HostTextMutationCaptureFence::withStableSnapshot(fence->snapshot, fence->processIdentifier, prepare);
}

}  // namespace corvaline
