#pragma once

#include <cstdint>

#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

namespace corvaline {

// The host text-mutation fence a surface read was taken under: the pipeline commits what it read
// only while the host's fence still matches the snapshot.
struct RuntimeHostTextMutationCommitFence {
    int32_t processIdentifier = 0;
    HostTextMutationCaptureFence::Snapshot snapshot;

    bool operator==(const RuntimeHostTextMutationCommitFence&) const = default;
};

}  // namespace corvaline
