#include "Apps/GoogleDocs/Core/GoogleDocsSuggestionSurfaceStateBuilder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using FactsAttempt = GoogleDocsComposeFactsReadAttempt;
using ContractsAttempt = GoogleDocsSurfaceContractsReadAttempt;
using Kind = GoogleDocsComposeBoundaryKind;

namespace {

// A rejected marker proof blocks the contracts read only while it may still prove itself and
// nothing else supports the caret. A discovery that searched the whole page for the Office
// control and found none is not incomplete, so a rejection that doubts it blocks nothing.
bool blocksContracts(const GoogleDocsTerminalBoundaryRejection& rejection, const GoogleDocsComposeFacts& facts,
                     const Core::Candidate& candidate) {
    if (!rejection.isRetryable || isSupportedDocumentEnd(facts.boundaryKind)) return false;
    return !(rejection.cacheRecovery == GoogleDocsTerminalBoundaryCacheRecovery::invalidateIncompleteOfficeDiscovery &&
             !candidate.officeEditingFileExtensionElement && candidate.officeEditingOwnershipDiscoveryWasConclusive);
}

}  // namespace

FactsAttempt Core::liveFactsReadAttempt(const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL,
                                        uint64_t revisionId, const GoogleDocsScopedInputBuffer& inputBuffer,
                                        const Reader& reader) const {
    const auto read = GoogleDocsCandidateAccessRead::liveFactsRead;
    const auto live = liveCandidateRead(read, root, pageURL, inputBuffer, reader);
    if (!live) {
        const bool cacheOnly = host_->candidateAccess().candidateAccessRoute(read, inputBuffer) ==
                               GoogleDocsCandidateAccessRoute::cachedCandidateOnly;
        return FactsAttempt::retryableUnavailable(cacheOnly ? "cachedFocusedEditableUnavailable"
                                                            : "focusedEditableUnavailable");
    }
    const Candidate& candidate = live->candidate;
    if (!validateExpectedDocumentRoute(candidate, revisionId, inputBuffer)) {
        return FactsAttempt::retryableUnavailable("documentRouteMismatch");
    }
    const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, selectionReadTimeout);
    if (!range) return FactsAttempt::retryableUnavailable("selectedRangeUnavailable");
    if (range->length != 0 || range->location < 0) return FactsAttempt::definitiveUnavailable("invalidSelection");

    auto facts = this->facts(candidate, revisionId, inputBuffer, GoogleDocsTextRange{range->location, 0}, true, reader);
    if (!facts) return FactsAttempt::retryableUnavailable("factsUnavailable");
    if (facts->invalidatesStructuralCandidate) liveCandidateCache_->clear(live->cacheIdentity);
    if (const auto& rejection = facts->terminalBoundaryRejection) {
        const bool evicted = liveCandidateCache_->clearOfficeEditingDiscovery(*rejection, live->cacheIdentity, candidate);
        if (blocksContracts(*rejection, *facts, candidate)) {
            return FactsAttempt::retryableUnavailable("terminalDocumentEndProof:" + rejection->diagnosticReason +
                                                      (evicted ? ":discoveryEvicted" : ""));
        }
    }
    return FactsAttempt::available(std::move(*facts));
}

ContractsAttempt Core::surfaceContractsReadAttempt(const std::optional<AXUIElement>& root,
                                                   const std::optional<std::string>& pageURL, uint64_t revisionId,
                                                   const GoogleDocsScopedInputBuffer& inputBuffer,
                                                   const Reader& reader) const {
    return surfaceContractsReadAttempt(liveFactsReadAttempt(root, pageURL, revisionId, inputBuffer, reader));
}

ContractsAttempt Core::surfaceContractsReadAttempt(const FactsAttempt& attempt) {
    if (const auto* retryable = attempt.as<FactsAttempt::RetryableUnavailable>()) {
        return ContractsAttempt::retryableUnavailable(retryable->reason);
    }
    if (const auto* definitive = attempt.as<FactsAttempt::DefinitiveUnavailable>()) {
        return ContractsAttempt::definitiveUnavailable(definitive->reason);
    }
    const GoogleDocsComposeFacts& facts = *attempt.availableValue();
    if (facts.isAuthoritativelyEmptyDocument) return ContractsAttempt::definitiveUnavailable("authoritativeEmptyDocument");
    switch (facts.boundaryKind) {
        case Kind::visualLineEnd:
        case Kind::invalidSelection:
        case Kind::midLine:
            return ContractsAttempt::definitiveUnavailable("unsupportedBoundary:" + std::string(name(facts.boundaryKind)));
        case Kind::unreadableDocumentText: return ContractsAttempt::retryableUnavailable("unreadableDocumentText");
        case Kind::hardTextEnd:
        case Kind::inputBufferFallback:
            if (facts.userDraft.empty()) return ContractsAttempt::retryableUnavailable("draftUnavailable");
            break;
    }
    auto built = contracts(facts);
    if (!built) return ContractsAttempt::retryableUnavailable("contractBuildUnavailable");
    return ContractsAttempt::available(GoogleDocsSurfaceContractsRead{
        .contracts = std::move(*built),
        .observation = GoogleDocsDraftObservation{.draftSource = facts.draftSource,
                                                  .selectionProjectionAnchor = facts.selectionProjectionAnchor}});
}

std::optional<SurfaceContracts<GoogleDocsSurfaceProductContract>> Core::contracts(const GoogleDocsComposeFacts& facts) {
    auto product = GoogleDocsSurfaceProductContractBuilder::build(facts);
    auto surface = GoogleDocsSuggestionSurfaceStateBuilder::build(facts);
    if (!product || !surface) return std::nullopt;
    return SurfaceContracts<GoogleDocsSurfaceProductContract>{.product = std::move(*product),
                                                              .suggestionSurface = std::move(*surface)};
}

namespace {

GoogleDocsSuggestionSurfaceReadAttempt suggestionSurfaceReadAttempt(const Core& core,
                                                                    const GoogleDocsLiveCandidateRead& live,
                                                                    uint64_t revisionId,
                                                                    const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                    const Core::Reader& reader) {
    const auto& surfaceID = inputBuffer.surfaceID();
    const auto& baseDraft = inputBuffer.baseDraft();
    if (core.host().truthMode() == GoogleDocsSurfaceTruthMode::selectionAnchoredProjection &&
        inputBuffer.projectedSelectionProof() && surfaceID && baseDraft) {
        if (auto projected =
                core.projectedSuggestionSurfaceRead(live.candidate, revisionId, inputBuffer, *surfaceID, *baseDraft, reader)) {
            return {.read = std::move(projected), .invalidatesStructuralCandidate = false, .terminalBoundaryRejection = {}};
        }
    }
    auto facts = core.facts(live.candidate, revisionId, inputBuffer, std::nullopt, false, reader);
    if (!facts) return {};
    GoogleDocsSuggestionSurfaceReadAttempt attempt{.read = std::nullopt,
                                                   .invalidatesStructuralCandidate = facts->invalidatesStructuralCandidate,
                                                   .terminalBoundaryRejection = facts->terminalBoundaryRejection};
    if (auto surface = GoogleDocsSuggestionSurfaceStateBuilder::build(*facts)) {
        attempt.read = GoogleDocsSuggestionSurfaceRead::make(std::move(*surface), facts->draftSource,
                                                             facts->selectionProjectionAnchor);
    }
    return attempt;
}

// The read, then what it asks of the cache; a retryable rejection does not block the read by
// itself: the state builder's boundary and selection rules decide.
std::optional<GoogleDocsSuggestionSurfaceRead> maintainedRead(const Core& core, GoogleDocsCandidateAccessRead access,
                                                              const std::optional<AXUIElement>& root,
                                                              const std::optional<std::string>& pageURL,
                                                              uint64_t revisionId,
                                                              const GoogleDocsScopedInputBuffer& inputBuffer,
                                                              const Core::Reader& reader) {
    const auto live = core.liveCandidateRead(access, root, pageURL, inputBuffer, reader);
    if (!live) return std::nullopt;
    auto attempt = suggestionSurfaceReadAttempt(core, *live, revisionId, inputBuffer, reader);
    auto& cache = core.liveCandidateCache();
    if (attempt.invalidatesStructuralCandidate) cache.clear(live->cacheIdentity);
    if (attempt.terminalBoundaryRejection) {
        cache.clearOfficeEditingDiscovery(*attempt.terminalBoundaryRejection, live->cacheIdentity, live->candidate);
    }
    return std::move(attempt.read);
}

}  // namespace

std::optional<GoogleDocsSuggestionSurfaceRead> Core::suggestionSurfaceRead(const std::optional<AXUIElement>& root,
                                                                           const std::optional<std::string>& pageURL,
                                                                           uint64_t revisionId,
                                                                           const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                           const Reader& reader) const {
    return maintainedRead(*this, GoogleDocsCandidateAccessRead::suggestionSurfaceRead, root, pageURL, revisionId,
                          inputBuffer, reader);
}

std::optional<SuggestionSurfaceState> Core::suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                   const std::optional<std::string>& pageURL,
                                                                   uint64_t revisionId, const Reader& reader) const {
    auto read = maintainedRead(*this, GoogleDocsCandidateAccessRead::suggestionSurfaceState, root, pageURL, revisionId,
                               GoogleDocsScopedInputBuffer::empty(), reader);
    if (!read) return std::nullopt;
    return std::move(read->surface);
}

GoogleDocsAccessibilityReadiness Core::accessibilityReadiness(const std::optional<AXUIElement>& root,
                                                              const std::optional<std::string>& pageURL,
                                                              const Reader& reader) const {
    const auto live = liveCandidateRead(GoogleDocsCandidateAccessRead::accessibilityReadiness, root, pageURL,
                                        GoogleDocsScopedInputBuffer::empty(), reader);
    if (!live) return GoogleDocsAccessibilityReadiness::missingFocusedBody();
    return accessibilityReadiness(live->candidate, reader);
}

std::optional<GoogleDocsPlacementProof> Core::placementProof(const std::optional<AXUIElement>& root,
                                                             const std::optional<std::string>& pageURL,
                                                             const Reader& reader) const {
    // An empty journal leaves the page URL the only expectation.
    const auto live = liveCandidateRead(GoogleDocsCandidateAccessRead::placementProof, root, pageURL,
                                        GoogleDocsScopedInputBuffer::empty(), reader);
    if (!live) return std::nullopt;
    return placementProof(live->candidate, reader);
}

}  // namespace corvaline
