#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "SurfaceAdapters/Common/Browser/BrowserHostURLExtractor.h"

#include <limits>
#include <set>
#include <utility>

namespace corvaline {

std::string_view name(GmailPostCaretBoundaryRead boundary) {
    switch (boundary) {
        case GmailPostCaretBoundaryRead::bodyEnd: return "bodyEnd";
        case GmailPostCaretBoundaryRead::safariTrailingAXWhitespaceArtifact: return "safariTrailingAXWhitespaceArtifact";
        case GmailPostCaretBoundaryRead::content: return "content";
        case GmailPostCaretBoundaryRead::unresolved: return "unresolved";
    }
    return "unresolved";
}

std::vector<int64_t> GmailBrowserSurfaceAdapter::postCaretSampleLengths(int64_t upTo) {
    std::vector<int64_t> lengths;
    std::set<int64_t> seen;
    const auto offer = [&](int64_t length) {
        if (length >= 1 && length <= upTo && seen.insert(length).second) lengths.push_back(length);
    };
    for (const int64_t length : {upTo, int64_t{96}, int64_t{64}, int64_t{48}, int64_t{32}}) offer(length);
    for (int64_t length = std::min<int64_t>(upTo, 32); length >= 1; --length) offer(length);
    return lengths;
}

std::optional<uint64_t> GmailSurroundingContextObservationRevisionTracker::revision(
    const std::optional<SurfaceContextContinuityProof>& proof) {
    if (!proof) return std::nullopt;
    const std::lock_guard guard(lock_);
    if (retainedProof_ && *retainedProof_ == *proof && retainedRevision_ != 0) return retainedRevision_;
    retainedRevision_ =
        retainedRevision_ == std::numeric_limits<uint64_t>::max() || retainedRevision_ == 0 ? 1 : retainedRevision_ + 1;
    retainedProof_ = proof;
    return retainedRevision_;
}

GmailBrowserSurfaceAdapter::GmailBrowserSurfaceAdapter(GmailBrowserKind browserKind)
    : browserKind_(browserKind),
      retainedSurfaceHandle_(Lease::make()),
      surroundingContextObservationRevisionTracker_(std::make_shared<GmailSurroundingContextObservationRevisionTracker>()) {}

std::optional<GmailDraftBoundaryProof> GmailBrowserSurfaceAdapter::draftBoundaryProof(
    const GmailComposeStructureExtractor::Read& structure, GmailPostCaretBoundaryRead boundary) {
    if (structure.isStructurallyEmpty) return GmailDraftBoundaryProof::structurallyEmpty;
    if (structure.draftMatchesAuthoredText) return GmailDraftBoundaryProof::chromeDirectChildrenBoundary;
    switch (boundary) {
        case GmailPostCaretBoundaryRead::bodyEnd: return GmailDraftBoundaryProof::bodyValueEnd;
        case GmailPostCaretBoundaryRead::safariTrailingAXWhitespaceArtifact:
            return GmailDraftBoundaryProof::safariTrailingAXWhitespaceArtifact;
        case GmailPostCaretBoundaryRead::content:
        case GmailPostCaretBoundaryRead::unresolved: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<GmailBrowserSurfaceAdapter::Contracts> GmailBrowserSurfaceAdapter::contracts(const GmailComposeFacts& facts) {
    if (!GmailSuggestionSurfaceStateBuilder::passesSurfaceGates(facts)) return std::nullopt;
    auto surface = GmailSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    return Contracts{.product = GmailSurfaceProductContract{.surfaceID = surface->surfaceID,
                                                            .revisionId = facts.revisionId,
                                                            .surroundingContextObservationRevision =
                                                                facts.surroundingContextObservationRevision,
                                                            .subject = facts.subject,
                                                            .userDraft = facts.userDraft,
                                                            .priorMessageContextEvidence = facts.priorMessageContextEvidence,
                                                            .responseModeProof = facts.responseModeProof,
                                                            .composerPresentation = facts.composerPresentation,
                                                            .composerOwnershipProof = facts.composerOwnershipProof},
                     .suggestionSurface = std::move(*surface)};
}

std::optional<std::string> GmailBrowserSurfaceAdapter::acceptedPageURL(const std::optional<std::string>& pageURL) {
    if (!pageURL) return std::nullopt;
    auto normalized = BrowserHostURLExtractor::normalizedURLString(std::string_view(*pageURL));
    if (!normalized || !GmailBrowserURLExtractor::isGmailURL(*normalized)) return std::nullopt;
    return normalized;
}

std::optional<SuggestionSurfaceState> GmailBrowserSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    const LiveAXReader reader;
    const auto read = liveComposeRead(root, pageURL, revisionId, reader, GmailBodyReadScope::surfaceOnly);
    if (!read) return std::nullopt;
    return GmailSuggestionSurfaceStateBuilder::build(read->facts);
}

std::optional<GmailBrowserSurfaceAdapter::Contracts> GmailBrowserSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    const LiveAXReader reader;
    const auto read = liveComposeRead(root, pageURL, revisionId, reader, GmailBodyReadScope::fullBody);
    if (!read) return std::nullopt;
    return contracts(read->facts);
}

std::optional<GmailSurfaceProductContract> GmailBrowserSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    auto read = surfaceContracts(root, pageURL, revisionId);
    if (!read) return std::nullopt;
    return std::move(read->product);
}

SurfaceCandidateLeaseValidationSnapshot GmailBrowserSurfaceAdapter::retainedSurfaceCandidateLeaseSnapshot() const {
    return retainedSurfaceHandle_->validationSnapshot();
}

std::optional<GmailLiveComposeRead> GmailBrowserSurfaceAdapter::liveComposeRead(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const AXReading<AXUIElement>& reader, GmailBodyReadScope bodyReadScope) const {
    auto& lease = *retainedSurfaceHandle_;
    const auto accepted = acceptedPageURL(pageURL);
    if (!root || !accepted) {
        lease.invalidate();
        return std::nullopt;
    }
    const Lease::SemanticIdentityOf<Candidate> identityOf = [this](const Candidate& candidate) {
        return GmailBrowserSurfaceLeasePolicy::semanticIdentity(candidate, browserKind_);
    };
    if (const auto& held = lease.lease()) {
        const auto window = held->window;
        const Lease::RenewCandidate<Candidate> renew = [&](const AXUIElement& element) -> std::optional<Candidate> {
            if (reader.boolAttribute("AXFocused", element, structureReadTimeout) != std::optional<bool>(true)) {
                return std::nullopt;
            }
            return GmailFocusedEditableFinder::candidateFromRetainedElement(element, root, accepted, reader);
        };
        const auto retained = lease.candidate<Candidate>(*root, reader, structureReadTimeout, windowReadTimeout, renew,
                                                         identityOf);
        if (retained) {
            if (auto read = validatedRead(*root, *retained, revisionId, reader, bodyReadScope, window)) return read;
        }
        lease.invalidate();
    }
    const auto candidate = GmailFocusedEditableFinder::find(root, browserKind_, accepted, reader);
    if (!candidate) {
        lease.invalidate();
        return std::nullopt;
    }
    auto read = validatedRead(*root, *candidate, revisionId, reader, bodyReadScope, std::nullopt);
    if (!read) lease.invalidate();
    return read;
}

std::optional<GmailLiveComposeRead> GmailBrowserSurfaceAdapter::validatedRead(
    const AXUIElement& root, const Candidate& candidate, uint64_t revisionId, const AXReading<AXUIElement>& reader,
    GmailBodyReadScope bodyReadScope, const std::optional<AXUIElement>& leaseWindow) const {
    const auto window = leaseWindow ? leaseWindow : reader.elementAttribute("AXWindow", candidate.element, windowReadTimeout);
    if (!window) return std::nullopt;
    const auto pageURL = std::optional<std::string>(candidate.pageURL);
    std::optional<GmailComposeFacts> read;
    // After the facts: still focused, found again from the same element, with the same surface.
    const Lease::RenewCandidate<Candidate> renew = [&](const AXUIElement& element) -> std::optional<Candidate> {
        if (!read) return std::nullopt;
        if (reader.boolAttribute("AXFocused", element, structureReadTimeout) != std::optional<bool>(true)) {
            return std::nullopt;
        }
        auto again = GmailFocusedEditableFinder::candidateFromRetainedElement(element, std::optional(root), pageURL, reader);
        if (!again || !reader.elementsEqual(again->element, element)) return std::nullopt;
        if (surfaceFingerprint(*again) != read->surfaceID) return std::nullopt;
        return again;
    };
    const bool committed = retainedSurfaceHandle_->validateAndCommit<Candidate>(
        candidate, root, reader, structureReadTimeout, windowReadTimeout, *window, candidate.element, renew,
        [this](const Candidate& value) { return GmailBrowserSurfaceLeasePolicy::semanticIdentity(value, browserKind_); },
        [&]() -> std::optional<std::string> {
            read = facts(candidate, revisionId, reader, bodyReadScope);
            if (!read) return std::nullopt;
            return read->surfaceID;
        });
    if (!committed) return std::nullopt;
    return GmailLiveComposeRead{.candidate = candidate, .facts = std::move(*read)};
}

}  // namespace corvaline
