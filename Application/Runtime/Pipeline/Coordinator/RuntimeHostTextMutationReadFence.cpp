#include "Application/Runtime/Pipeline/Coordinator/RuntimeHostTextMutationReadFence.h"

namespace corvaline {

namespace {

bool caughtUp(const std::optional<uint64_t>& generation, const std::optional<uint64_t>& captured) {
    return generation == captured;
}

std::string decimalOrNil(const std::optional<uint64_t>& generation) {
    return generation ? std::to_string(*generation) : std::string("nil");
}

}  // namespace

bool RuntimeHostTextMutationReadFence::isResolved(const HostTextMutationCaptureFence::Snapshot& snapshot) {
    return caughtUp(snapshot.hostDeliveryGeneration, snapshot.capturedGeneration) &&
           caughtUp(snapshot.runtimeResolutionGeneration, snapshot.capturedGeneration);
}

std::string RuntimeHostTextMutationReadFence::unresolvedReason(const HostTextMutationCaptureFence::Snapshot& snapshot) {
    const bool delivered = caughtUp(snapshot.hostDeliveryGeneration, snapshot.capturedGeneration);
    const bool resolved = caughtUp(snapshot.runtimeResolutionGeneration, snapshot.capturedGeneration);
    if (delivered && resolved) return "resolved";
    if (delivered) return "runtimeResolutionPending";
    if (resolved) return "hostDeliveryPending";
    return "hostDeliveryAndRuntimeResolutionPending";
}

std::map<std::string, std::string> RuntimeHostTextMutationReadFence::snapshotFields(
    const HostTextMutationCaptureFence::Snapshot& snapshot, std::string_view prefix) {
    const std::string base(prefix);
    return {{base + "CapturedGeneration", decimalOrNil(snapshot.capturedGeneration)},
            {base + "HostDeliveryGeneration", decimalOrNil(snapshot.hostDeliveryGeneration)},
            {base + "RuntimeResolutionGeneration", decimalOrNil(snapshot.runtimeResolutionGeneration)}};
}

RuntimeHostTextMutationReadDeferral RuntimeHostTextMutationReadFence::deferredBeforeRead(
    const HostTextMutationCaptureFence::Snapshot& before) {
    return RuntimeHostTextMutationReadDeferral{.capturedGeneration = before.capturedGeneration,
                                               .stage = std::string(beforeReadStage),
                                               .reason = unresolvedReason(before),
                                               .before = before,
                                               .after = std::nullopt};
}

std::optional<RuntimeHostTextMutationReadDeferral> RuntimeHostTextMutationReadFence::deferralAfterRead(
    const HostTextMutationCaptureFence::Snapshot& before, const HostTextMutationCaptureFence::Snapshot& after) {
    // Any movement at all: even a resolved later snapshot may show text the read never saw.
    if (after == before) return std::nullopt;
    return RuntimeHostTextMutationReadDeferral{.capturedGeneration = after.capturedGeneration,
                                               .stage = std::string(afterReadStage),
                                               .reason = std::string(changedDuringReadReason),
                                               .before = before,
                                               .after = after};
}

}  // namespace corvaline
