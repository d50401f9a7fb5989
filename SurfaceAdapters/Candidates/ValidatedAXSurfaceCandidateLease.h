#pragma once

// Keeps the compose field an adapter found last time and hands it back on the next read, but
// only while it is provably the same field: same application element, process and window,
// still focused, same semantic identity. Every change is counted in generations. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Accessibility/AXRequests.h"
#include "SurfaceAdapters/Candidates/SurfaceCandidateLeasePolicies.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvaline {

template <class SemanticIdentity, class Fingerprint>
class ValidatedAXSurfaceCandidateLease final {
public:
    struct Lease {
        AXUIElement root;
        AXUIElement element;
        int32_t processIdentifier = 0;
        AXUIElement window;
        SemanticIdentity semanticIdentity;
        Fingerprint surfaceFingerprint;
        uint64_t generation = 0;
    };

    using Reader = AXReading<AXUIElement>;
    using FocusMatches = std::function<bool(const AXUIElement& element)>;
    using SemanticIdentityMatches = std::function<bool(const SemanticIdentity&, const SemanticIdentity&)>;
    template <class Candidate>
    using RenewCandidate = std::function<std::optional<Candidate>(const AXUIElement& element)>;
    template <class Candidate>
    using SemanticIdentityOf = std::function<std::optional<SemanticIdentity>(const Candidate&)>;

    static std::shared_ptr<ValidatedAXSurfaceCandidateLease> make() {
        return std::shared_ptr<ValidatedAXSurfaceCandidateLease>(new ValidatedAXSurfaceCandidateLease());
    }

    const std::optional<Lease>& lease() const { return lease_; }
    uint64_t lifecycleGeneration() const { return lifecycleGeneration_; }
    SurfaceCandidateLeaseValidationSnapshot validationSnapshot() const {
        return {.lifecycleGeneration = lifecycleGeneration_,
                .activeLeaseGeneration = lease_ ? std::optional(lease_->generation) : std::nullopt};
    }

    // The retained field as a fresh finder candidate while it still validates; otherwise the
    // lease is dropped and the adapter searches from scratch. `traversalTimeout` bounds the
    // root's focused-window read, `windowTimeout` the field's window read.
    template <class Candidate>
    std::optional<Candidate> candidate(const AXUIElement& root, const Reader& reader, float traversalTimeout,
                                       float windowTimeout, const FocusMatches& focusMatches,
                                       const RenewCandidate<Candidate>& renewCandidate,
                                       const SemanticIdentityOf<Candidate>& semanticIdentity,
                                       const SemanticIdentityMatches& semanticIdentityMatches = equalIdentities) {
        return candidate<Candidate>(
            root, reader, traversalTimeout, windowTimeout,
            [&](const AXUIElement& element) -> std::optional<Candidate> {
                if (!focusMatches(element)) return std::nullopt;
                return renewCandidate(element);
            },
            semanticIdentity, semanticIdentityMatches);
    }

    // The variant whose renewal checks focus itself.
    template <class Candidate>
    std::optional<Candidate> candidate(const AXUIElement& root, const Reader& reader, float traversalTimeout,
                                       float windowTimeout, const RenewCandidate<Candidate>& renewFocusedCandidate,
                                       const SemanticIdentityOf<Candidate>& semanticIdentity,
                                       const SemanticIdentityMatches& semanticIdentityMatches = equalIdentities) {
        if (!lease_ || !(root == lease_->root)) return invalidated<Candidate>();
        const auto& held = *lease_;
        if (processOf(root) != held.processIdentifier || processOf(held.element) != held.processIdentifier) {
            return invalidated<Candidate>();
        }
        if (!sameWindow(root, held.element, held.window, reader, traversalTimeout, windowTimeout)) {
            return invalidated<Candidate>();
        }
        auto renewed = renewFocusedCandidate(held.element);
        if (!renewed) return invalidated<Candidate>();
        const auto identity = semanticIdentity(*renewed);
        if (!identity || !semanticIdentityMatches(*identity, held.semanticIdentity)) return invalidated<Candidate>();
        return renewed;
    }

    // Around one read through a candidate: checks it before and after `read` (which answers the
    // new surface fingerprint, absent when the read failed) and commits it as the new lease.
    // Answers whether the read was committed.
    template <class Candidate>
    bool validateAndCommit(const Candidate& candidate, const AXUIElement& root, const Reader& reader,
                           float traversalTimeout, float windowTimeout, const AXUIElement& window,
                           const AXUIElement& element, const RenewCandidate<Candidate>& renewCandidate,
                           const SemanticIdentityOf<Candidate>& semanticIdentity,
                           const std::function<std::optional<Fingerprint>()>& read,
                           const SemanticIdentityMatches& semanticIdentityMatches = equalIdentities) {
        const auto identity = semanticIdentity(candidate);
        const auto process = processOf(root);
        const bool valid = identity && process && processOf(element) == process &&
                           sameWindow(root, element, window, reader, traversalTimeout, windowTimeout);
        if (lease_ && (!valid || !(lease_->root == root) || !(lease_->element == element) ||
                       lease_->processIdentifier != *process || !(lease_->window == window) ||
                       !semanticIdentityMatches(*identity, lease_->semanticIdentity))) {
            invalidate();
        }
        if (!valid) return false;

        const auto fingerprint = read();
        if (!fingerprint) return false;

        if (processOf(root) != process || processOf(element) != process ||
            !sameWindow(root, element, window, reader, traversalTimeout, windowTimeout)) {
            invalidate();
            return false;
        }
        const auto renewed = renewCandidate(element);
        const auto identityAfter = renewed ? semanticIdentity(*renewed) : std::nullopt;
        if (!identityAfter || !semanticIdentityMatches(*identityAfter, *identity)) {
            invalidate();
            return false;
        }

        const auto retained = lease_ ? std::optional<Fingerprint>(lease_->surfaceFingerprint) : std::nullopt;
        const uint64_t generation =
            SurfaceCandidateLeaseFingerprintCommitPolicy::generation(lifecycleGeneration_, retained, *fingerprint);
        lease_ = Lease{
            .root = root,
            .element = element,
            .processIdentifier = *process,
            .window = window,
            .semanticIdentity = *identity,
            .surfaceFingerprint = *fingerprint,
            .generation = generation,
        };
        lifecycleGeneration_ = generation;
        return true;
    }

    // Drops a held lease and raises the lifecycle generation; nothing without a lease.
    void invalidate() {
        if (!lease_) return;
        lease_.reset();
        lifecycleGeneration_ = nextSurfaceCandidateLeaseGeneration(lifecycleGeneration_);
    }

private:
    ValidatedAXSurfaceCandidateLease() = default;

    static bool equalIdentities(const SemanticIdentity& first, const SemanticIdentity& second) {
        return first == second;
    }

    static std::optional<int32_t> processOf(const AXUIElement& element) {
        const auto answer = ax::processIdentifier(element);
        if (answer.error != ax::success) return std::nullopt;
        return answer.processIdentifier;
    }

    static bool sameWindow(const AXUIElement& root, const AXUIElement& element, const AXUIElement& window,
                           const Reader& reader, float traversalTimeout, float windowTimeout) {
        const auto focusedWindow = reader.elementAttribute("AXFocusedWindow", root, traversalTimeout);
        if (!focusedWindow || !(*focusedWindow == window)) return false;
        const auto elementWindow = reader.elementAttribute("AXWindow", element, windowTimeout);
        return elementWindow && *elementWindow == window;
    }

    template <class Candidate>
    std::optional<Candidate> invalidated() {
        invalidate();
        return std::nullopt;
    }

    std::optional<Lease> lease_;
    uint64_t lifecycleGeneration_ = 0;
};

}  // namespace corvaline
