#pragma once

// The two rules the adapters use around a leased read.

#include <cstdint>
#include <functional>
#include <optional>

namespace corvaline {

struct SurfaceCandidateLeaseValidationSnapshot {
    uint64_t lifecycleGeneration = 0;
    std::optional<uint64_t> activeLeaseGeneration{};  // absent without a lease
    bool operator==(const SurfaceCandidateLeaseValidationSnapshot&) const = default;
};

// Like every counter of the surface layer: from the largest value back to 1, never 0.
constexpr uint64_t nextSurfaceCandidateLeaseGeneration(uint64_t generation) {
    return generation == UINT64_MAX ? 1 : generation + 1;
}

struct SurfaceCandidateLeaseFingerprintCommitPolicy {
    template <class Fingerprint>
    static bool isCurrent(const Fingerprint& expectedFingerprint, const Fingerprint& postReadFingerprint) {
        return expectedFingerprint == postReadFingerprint;
    }

    // Kept when the retained fingerprint equals the committed one, else one higher.
    template <class Fingerprint>
    static uint64_t generation(uint64_t lifecycleGeneration, const std::optional<Fingerprint>& retainedFingerprint,
                               const Fingerprint& committedFingerprint) {
        if (retainedFingerprint && *retainedFingerprint == committedFingerprint) return lifecycleGeneration;
        return nextSurfaceCandidateLeaseGeneration(lifecycleGeneration);
    }
};

struct SurfaceCandidateLeaseTerminalSnapshotPolicy {
    template <class Prepared, class Snapshot, class Result>
    static std::optional<Result> execute(const std::function<std::optional<Prepared>()>& prepare,
                                         const std::function<std::optional<Snapshot>(const Prepared&)>& captureTerminalSnapshot,
                                         const std::function<bool(const Snapshot&)>& validateAndCommit,
                                         const std::function<Result(const Prepared&, const Snapshot&)>& assemble) {
        const auto prepared = prepare();
        if (!prepared) return std::nullopt;
        const auto snapshot = captureTerminalSnapshot(*prepared);
        if (!snapshot) return std::nullopt;
        if (!validateAndCommit(*snapshot)) return std::nullopt;
        return assemble(*prepared, *snapshot);
    }
};

}  // namespace corvaline
