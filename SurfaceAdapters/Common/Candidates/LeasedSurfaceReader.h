#pragma once

// The reading entry every native adapter with a leased compose read follows. Every production
// read goes through the leased live read: the field found last time is kept while it still
// validates (same application element, process and window, focus still on it, same semantic
// identity), so a keystroke costs a handful of reads instead of a search of the app's tree; a
// read is committed only when the field, its window and its identity are unchanged from before
// the read to after it. Every copy of an adapter shares one lease. Main thread.
//
// An app's adapter derives from this template with a small set of steps, its values only:
//
//     struct Steps {
//         using Candidate, SemanticIdentity, Fingerprint, Pending, Facts, Read, Product,
//               ContextEvidence;
//         static constexpr float traversalTimeout, windowTimeout;
//         static constexpr bool searchFailureDropsLease;
//         find(root, reader)                     the field by a search from the application
//         retained(root, element, reader)        the held field as a candidate now, its focus checked
//         semanticIdentity(candidate)            what a retained field must still be
//         identityMatches(current, retained)     optional; equality when absent
//         window(root, candidate, reader)        the window the read is checked against
//         readSurface(candidate, root, window, revisionId, reader, contextOverride)
//                                                the reads, with their own terminal checks
//         fingerprint(pending)                   what the lease keeps of them
//         renewedAfterRead(root, element, pending, reader)   the candidate the commit checks
//         read(candidate, pending, revisionId)   the committed read
//         facts(read), contracts(facts), suggestionSurfaceState(facts), notReadContext()
//         leaseFreeFacts(root, revisionId, reader, contextOverride)   the same read without the lease
//     };
//
// The steps are a value the reader keeps (an app whose steps depend on its configuration holds it
// there); an app may add two steps more:
//
//     using RootRead;
//     readRoot(root, reader)                 what every read of the root needs first; none drops the
//                                            lease and reads nothing. find and readSurface then take
//                                            it after the root: find(root, rootRead, reader)
//     keepsLease(rootRead)                   false: a committed read is handed out, its lease dropped

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Candidates/ValidatedAXSurfaceCandidateLease.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace corvaline {

// What every read first learns of the root: the steps' own record, or nothing.
template <class Steps>
struct LeasedSurfaceRootRead {
    struct Nothing {};
    using Type = Nothing;
};
template <class Steps>
    requires requires { typename Steps::RootRead; }
struct LeasedSurfaceRootRead<Steps> {
    using Type = typename Steps::RootRead;
};

template <class Steps>
class LeasedSurfaceReader {
public:
    using Reader = AXReading<AXUIElement>;
    using Candidate = typename Steps::Candidate;
    using Read = typename Steps::Read;
    using Facts = typename Steps::Facts;
    using Product = typename Steps::Product;
    using ContextEvidence = typename Steps::ContextEvidence;
    using Lease = ValidatedAXSurfaceCandidateLease<typename Steps::SemanticIdentity, typename Steps::Fingerprint>;

    LeasedSurfaceReader() : LeasedSurfaceReader(Steps{}) {}
    explicit LeasedSurfaceReader(Steps steps) : steps_(std::move(steps)), retainedSurfaceHandle_(Lease::make()) {}

    const Steps& steps() const { return steps_; }

    // MARK: Over the live accessibility interface, through the lease

    // Never reads the field's context.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const {
        const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, steps_.notReadContext());
        if (!read) return std::nullopt;
        return steps_.suggestionSurfaceState(steps_.facts(*read));
    }

    std::optional<SurfaceContracts<Product>> surfaceContracts(const std::optional<AXUIElement>& root,
                                                              uint64_t revisionId) const {
        const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, std::nullopt);
        if (!read) return std::nullopt;
        return steps_.contracts(steps_.facts(*read));
    }

    std::optional<Product> surfaceProductContract(const std::optional<AXUIElement>& root, uint64_t revisionId) const {
        auto read = surfaceContracts(root, revisionId);
        if (!read) return std::nullopt;
        return std::move(read->product);
    }

    SurfaceCandidateLeaseValidationSnapshot retainedSurfaceCandidateLeaseSnapshot() const {
        return retainedSurfaceHandle_->validationSnapshot();
    }

    // The leased read the output side shares. An override stands for the field's context, which
    // is then not read. A failing check of the retained field drops the lease and the same call
    // searches afresh.
    std::optional<Read> liveComposeRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                        const Reader& reader,
                                        const std::optional<ContextEvidence>& contextEvidenceOverride) const {
        auto& lease = *retainedSurfaceHandle_;
        if (!root) {
            lease.invalidate();
            return std::nullopt;
        }
        const auto rootRead = readRoot(*root, reader);
        if (!rootRead) {
            lease.invalidate();
            return std::nullopt;
        }
        auto read = leasedOrFreshRead(*root, *rootRead, revisionId, reader, contextEvidenceOverride);
        if (read && !keepsLease(*rootRead)) lease.invalidate();
        return read;
    }

    // MARK: Over any reader, without the lease

    std::optional<SurfaceContracts<Product>> surfaceContracts(const std::optional<AXUIElement>& root,
                                                              uint64_t revisionId, const Reader& reader) const {
        const auto facts = steps_.leaseFreeFacts(root, revisionId, reader, std::nullopt);
        if (!facts) return std::nullopt;
        return steps_.contracts(*facts);
    }

    std::optional<Product> surfaceProductContract(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader) const {
        auto read = surfaceContracts(root, revisionId, reader);
        if (!read) return std::nullopt;
        return std::move(read->product);
    }

    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId, const Reader& reader) const {
        const auto facts = steps_.leaseFreeFacts(root, revisionId, reader, steps_.notReadContext());
        if (!facts) return std::nullopt;
        return steps_.suggestionSurfaceState(*facts);
    }

private:
    using SemanticIdentity = typename Steps::SemanticIdentity;

    static constexpr bool readsRoot = requires { typename Steps::RootRead; };
    using RootRead = typename LeasedSurfaceRootRead<Steps>::Type;

    std::optional<RootRead> readRoot(const AXUIElement& root, const Reader& reader) const {
        if constexpr (readsRoot) {
            return steps_.readRoot(root, reader);
        } else {
            return RootRead{};
        }
    }
    std::optional<Candidate> find(const AXUIElement& root, const RootRead& rootRead, const Reader& reader) const {
        if constexpr (readsRoot) {
            return steps_.find(root, rootRead, reader);
        } else {
            return steps_.find(root, reader);
        }
    }
    bool keepsLease(const RootRead& rootRead) const {
        if constexpr (requires { steps_.keepsLease(rootRead); }) {
            return steps_.keepsLease(rootRead);
        } else {
            return true;
        }
    }

    // The held field while it validates, else a search; a failing check of the held field drops
    // the lease and the same call searches afresh.
    std::optional<Read> leasedOrFreshRead(const AXUIElement& root, const RootRead& rootRead, uint64_t revisionId,
                                          const Reader& reader,
                                          const std::optional<ContextEvidence>& contextEvidenceOverride) const {
        auto& lease = *retainedSurfaceHandle_;
        if (lease.lease()) {
            const auto renewed = lease.template candidate<Candidate>(
                root, reader, Steps::traversalTimeout, Steps::windowTimeout,
                [&](const AXUIElement& element) { return steps_.retained(root, element, reader); }, identityOf,
                identityMatches);
            if (renewed) {
                if (auto read = committedRead(*renewed, root, rootRead, revisionId, reader, contextEvidenceOverride)) {
                    return read;
                }
            }
        }
        const auto found = find(root, rootRead, reader);
        if (!found) {
            if (Steps::searchFailureDropsLease) lease.invalidate();
            return std::nullopt;
        }
        return committedRead(*found, root, rootRead, revisionId, reader, contextEvidenceOverride);
    }

    static bool identityMatches(const SemanticIdentity& current, const SemanticIdentity& retained) {
        if constexpr (requires { Steps::identityMatches(current, retained); }) {
            return Steps::identityMatches(current, retained);
        } else {
            return current == retained;
        }
    }

    static std::optional<SemanticIdentity> identityOf(const Candidate& candidate) {
        return Steps::semanticIdentity(candidate);
    }

    // One validated read of one field, committed as the lease; any failing step drops it.
    std::optional<Read> committedRead(const Candidate& candidate, const AXUIElement& root, const RootRead& rootRead,
                                      uint64_t revisionId, const Reader& reader,
                                      const std::optional<ContextEvidence>& contextEvidenceOverride) const {
        auto& lease = *retainedSurfaceHandle_;
        const auto window = steps_.window(root, candidate, reader);
        if (!window) {
            lease.invalidate();
            return std::nullopt;
        }
        std::optional<typename Steps::Pending> pending;
        const bool committed = lease.template validateAndCommit<Candidate>(
            candidate, root, reader, Steps::traversalTimeout, Steps::windowTimeout, *window, candidate.element,
            [&](const AXUIElement& element) { return steps_.renewedAfterRead(root, element, *pending, reader); },
            identityOf,
            [&]() -> std::optional<typename Steps::Fingerprint> {
                if constexpr (readsRoot) {
                    pending = steps_.readSurface(candidate, root, *window, rootRead, revisionId, reader,
                                                 contextEvidenceOverride);
                } else {
                    (void)rootRead;
                    pending = steps_.readSurface(candidate, root, *window, revisionId, reader, contextEvidenceOverride);
                }
                if (!pending) return std::nullopt;
                return Steps::fingerprint(*pending);
            },
            identityMatches);
        if (!committed) {
            lease.invalidate();
            return std::nullopt;
        }
        return Steps::read(candidate, std::move(*pending), revisionId);
    }

    Steps steps_;
    std::shared_ptr<Lease> retainedSurfaceHandle_;
};

}  // namespace corvaline
