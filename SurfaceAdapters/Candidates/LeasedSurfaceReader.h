#pragma once

// The reading entry every adapter with a leased compose read follows. Every production read goes
// through the leased live read: the field found last time is kept while it still validates (same
// application element, process and window, focus still on it, same semantic identity), so a
// keystroke costs a handful of reads instead of a search of the app's tree; a read is committed
// only when the field, its window and its identity are unchanged from before the read to after
// it. Every copy of an adapter shares one lease. Main thread.
//
// An app's adapter derives from `LeasedSurfaceReader` with a small set of steps, its values only.
// The steps are a value the reader keeps (an app whose steps depend on its configuration holds it
// there); an app whose reads need a value of the call, such as a page address, runs
// `LeasedSurfaceRead` with steps made for the call.
//
//     using Candidate, SemanticIdentity, Fingerprint, Pending, Facts, Read, Product, Scope;
//     static constexpr float traversalTimeout, windowTimeout;
//     static constexpr bool searchFailureDropsLease;
//     find(root, reader)                     the field by a search from the application
//     retained(root, element, reader)        the held field as a candidate now, its focus checked
//     semanticIdentity(candidate)            what a retained field must still be
//     identityMatches(current, retained)     optional; equality when absent
//     window(root, candidate, reader)        the window the read is checked against
//     readSurface(candidate, root, window, revisionId, reader, scope)
//                                            the reads, with their own terminal checks
//     fingerprint(pending)                   what the lease keeps of them
//     renewedAfterRead(root, element, pending, reader)   the candidate the commit checks
//     read(candidate, pending, revisionId)   the committed read
//     facts(read), and what `LeaseFreeSurfaceReads` asks for the reads without the lease
//
// An app may add two steps more:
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
#include "SurfaceAdapters/Candidates/LeaseFreeSurfaceReads.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/ValidatedAXSurfaceCandidateLease.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace corvaline {

template <class Steps>
using SurfaceCandidateLeaseOf =
    ValidatedAXSurfaceCandidateLease<typename Steps::SemanticIdentity, typename Steps::Fingerprint>;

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

// One leased live read through `steps`. A failing check of the retained field drops the lease and
// the same call searches afresh; any failing step of a read drops it too.
template <class Steps>
class LeasedSurfaceRead final {
public:
    using Reader = AXReading<AXUIElement>;
    using Candidate = typename Steps::Candidate;
    using Read = typename Steps::Read;
    using Scope = typename Steps::Scope;
    using SemanticIdentity = typename Steps::SemanticIdentity;
    using Lease = SurfaceCandidateLeaseOf<Steps>;

    LeasedSurfaceRead(Lease& lease, const Steps& steps) : lease_(lease), steps_(steps) {}

    std::optional<Read> operator()(const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
                                   const Scope& scope) const {
        if (!root) {
            lease_.invalidate();
            return std::nullopt;
        }
        const auto rootRead = readRoot(*root, reader);
        if (!rootRead) {
            lease_.invalidate();
            return std::nullopt;
        }
        auto read = leasedOrFreshRead(*root, *rootRead, revisionId, reader, scope);
        if (read && !keepsLease(*rootRead)) lease_.invalidate();
        return read;
    }

private:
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
    bool identityMatches(const SemanticIdentity& current, const SemanticIdentity& retained) const {
        if constexpr (requires { steps_.identityMatches(current, retained); }) {
            return steps_.identityMatches(current, retained);
        } else {
            return current == retained;
        }
    }
    typename Lease::template SemanticIdentityOf<Candidate> identityOf() const {
        return [this](const Candidate& candidate) { return steps_.semanticIdentity(candidate); };
    }
    typename Lease::SemanticIdentityMatches identityMatcher() const {
        return [this](const SemanticIdentity& current, const SemanticIdentity& retained) {
            return identityMatches(current, retained);
        };
    }

    // The held field while it validates, else a search.
    std::optional<Read> leasedOrFreshRead(const AXUIElement& root, const RootRead& rootRead, uint64_t revisionId,
                                          const Reader& reader, const Scope& scope) const {
        if (lease_.lease()) {
            const auto renewed = lease_.template candidate<Candidate>(
                root, reader, Steps::traversalTimeout, Steps::windowTimeout,
                [&](const AXUIElement& element) { return steps_.retained(root, element, reader); }, identityOf(),
                identityMatcher());
            if (renewed) {
                if (auto read = committedRead(*renewed, root, rootRead, revisionId, reader, scope)) return read;
            }
        }
        const auto found = find(root, rootRead, reader);
        if (!found) {
            if (Steps::searchFailureDropsLease) lease_.invalidate();
            return std::nullopt;
        }
        return committedRead(*found, root, rootRead, revisionId, reader, scope);
    }

    // One validated read of one field, committed as the lease.
    std::optional<Read> committedRead(const Candidate& candidate, const AXUIElement& root, const RootRead& rootRead,
                                      uint64_t revisionId, const Reader& reader, const Scope& scope) const {
        const auto window = steps_.window(root, candidate, reader);
        if (!window) {
            lease_.invalidate();
            return std::nullopt;
        }
        std::optional<typename Steps::Pending> pending;
        const bool committed = lease_.template validateAndCommit<Candidate>(
            candidate, root, reader, Steps::traversalTimeout, Steps::windowTimeout, *window, candidate.element,
            [&](const AXUIElement& element) { return steps_.renewedAfterRead(root, element, *pending, reader); },
            identityOf(),
            [&]() -> std::optional<typename Steps::Fingerprint> {
                if constexpr (readsRoot) {
                    pending = steps_.readSurface(candidate, root, *window, rootRead, revisionId, reader, scope);
                } else {
                    (void)rootRead;
                    pending = steps_.readSurface(candidate, root, *window, revisionId, reader, scope);
                }
                if (!pending) return std::nullopt;
                return steps_.fingerprint(*pending);
            },
            identityMatcher());
        if (!committed) {
            lease_.invalidate();
            return std::nullopt;
        }
        return steps_.read(candidate, std::move(*pending), revisionId);
    }

    Lease& lease_;
    const Steps& steps_;
};

template <class Steps>
class LeasedSurfaceReader : public LeaseFreeSurfaceReads<Steps> {
public:
    using Base = LeaseFreeSurfaceReads<Steps>;
    using Reader = AXReading<AXUIElement>;
    using Candidate = typename Steps::Candidate;
    using Read = typename Steps::Read;
    using Product = typename Steps::Product;
    using Scope = typename Steps::Scope;
    using Lease = SurfaceCandidateLeaseOf<Steps>;

    LeasedSurfaceReader() : retainedSurfaceHandle_(Lease::make()) {}
    explicit LeasedSurfaceReader(Steps steps) : Base(std::move(steps)), retainedSurfaceHandle_(Lease::make()) {}

    using Base::steps;
    using Base::suggestionSurfaceState;
    using Base::surfaceContracts;
    using Base::surfaceProductContract;

    // MARK: Over the live accessibility interface, through the lease

    // Never reads the field's context.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const;

    std::optional<SurfaceContracts<Product>> surfaceContracts(const std::optional<AXUIElement>& root,
                                                              uint64_t revisionId) const;

    std::optional<Product> surfaceProductContract(const std::optional<AXUIElement>& root, uint64_t revisionId) const;

    SurfaceCandidateLeaseValidationSnapshot retainedSurfaceCandidateLeaseSnapshot() const {
        return retainedSurfaceHandle_->validationSnapshot();
    }

    // The leased read the output side shares.
    std::optional<Read> liveComposeRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                        const Reader& reader, const Scope& scope) const;

private:
    std::shared_ptr<Lease> retainedSurfaceHandle_;
};

// The reads are defined outside the class, so that they are not inline: where an app's adapter
// declares its reader `extern template class`, the sources that call the adapter do not compile
// the reads again (g++ compiles an inline member wherever it is used when it optimizes, the
// declaration notwithstanding); the adapter's own source compiles them once.

template <class Steps>
std::optional<SuggestionSurfaceState> LeasedSurfaceReader<Steps>::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, steps().surfaceRead());
    if (!read) return std::nullopt;
    return steps().suggestionSurfaceState(steps().facts(*read));
}

template <class Steps>
auto LeasedSurfaceReader<Steps>::surfaceContracts(const std::optional<AXUIElement>& root, uint64_t revisionId) const
    -> std::optional<SurfaceContracts<Product>> {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, steps().productRead());
    if (!read) return std::nullopt;
    return steps().contracts(steps().facts(*read));
}

template <class Steps>
auto LeasedSurfaceReader<Steps>::surfaceProductContract(const std::optional<AXUIElement>& root,
                                                        uint64_t revisionId) const -> std::optional<Product> {
    auto read = surfaceContracts(root, revisionId);
    if (!read) return std::nullopt;
    return std::move(read->product);
}

template <class Steps>
auto LeasedSurfaceReader<Steps>::liveComposeRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                 const Reader& reader, const Scope& scope) const
    -> std::optional<Read> {
    return LeasedSurfaceRead<Steps>(*retainedSurfaceHandle_, steps())(root, revisionId, reader, scope);
}

}  // namespace corvaline
