#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "SurfaceAdapters/Common/Candidates/LeasedSurfaceReader.h"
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
    auto accepted = acceptedPageURL(pageURL);
    if (!accepted) {
        lease.invalidate();
        return std::nullopt;
    }
    const GmailBrowserSurfaceReadSteps steps{.adapter = *this, .lease = lease, .pageURL = std::move(*accepted)};
    return LeasedSurfaceRead<GmailBrowserSurfaceReadSteps>(lease, steps)(root, revisionId, reader, bodyReadScope);
}

// MARK: Steps of the leased read

using Steps = GmailBrowserSurfaceReadSteps;

std::optional<Steps::Candidate> Steps::find(const AXUIElement& root, const Reader& reader) const {
    return GmailFocusedEditableFinder::find(std::optional<AXUIElement>(root), adapter.browserKind(),
                                            std::optional<std::string>(pageURL), reader);
}

// The held lease's window: the lease has just read it as the root's focused window and the body's
// window when it renews the body, before the read and again after it.
std::optional<AXUIElement> Steps::provenWindow() const {
    if (const auto& held = lease.lease()) return held->window;
    return std::nullopt;
}

std::optional<Steps::Candidate> Steps::retained(const AXUIElement& root, const AXUIElement& element,
                                                const Reader& reader) const {
    if (reader.boolAttribute("AXFocused", element, traversalTimeout) != std::optional<bool>(true)) return std::nullopt;
    return GmailFocusedEditableFinder::candidateFromRetainedElement(element, std::optional<AXUIElement>(root),
                                                                    std::optional<std::string>(pageURL), reader,
                                                                    provenWindow());
}

std::optional<Steps::SemanticIdentity> Steps::semanticIdentity(const Candidate& candidate) const {
    return GmailBrowserSurfaceLeasePolicy::semanticIdentity(candidate, adapter.browserKind());
}

std::optional<AXUIElement> Steps::window(const AXUIElement&, const Candidate& candidate, const Reader& reader) const {
    // A lease is held here only while its body is the candidate: a failed renewal drops it.
    if (const auto& held = lease.lease()) return held->window;
    return reader.elementAttribute("AXWindow", candidate.element, windowTimeout);
}

std::optional<Steps::Pending> Steps::readSurface(const Candidate& candidate, const AXUIElement&, const AXUIElement&,
                                                 uint64_t revisionId, const Reader& reader, Scope scope) const {
    return adapter.facts(candidate, revisionId, reader, scope);
}

std::optional<Steps::Candidate> Steps::renewedAfterRead(const AXUIElement& root, const AXUIElement& element,
                                                        const Pending& pending, const Reader& reader) const {
    if (reader.boolAttribute("AXFocused", element, traversalTimeout) != std::optional<bool>(true)) return std::nullopt;
    auto again = GmailFocusedEditableFinder::candidateFromRetainedElement(
        element, std::optional<AXUIElement>(root), std::optional<std::string>(pending.pageURL), reader, provenWindow());
    if (!again || !reader.elementsEqual(again->element, element)) return std::nullopt;
    if (adapter.surfaceFingerprint(*again) != pending.surfaceID) return std::nullopt;
    return again;
}

Steps::Read Steps::read(const Candidate& candidate, Pending pending, uint64_t) {
    return Read{.candidate = candidate, .facts = std::move(pending)};
}

}  // namespace corvaline
