#include "Apps/Teams/Extraction/TeamsNativeMacSurfaceAdapter.h"

#include "SurfaceAdapters/Candidates/SurfaceWindowTitle.h"

#include <utility>

namespace corvaline {

template class LeaseFreeSurfaceReads<TeamsNativeMacSurfaceReadSteps>;
template class LeasedSurfaceReader<TeamsNativeMacSurfaceReadSteps>;

using Steps = TeamsNativeMacSurfaceReadSteps;

std::optional<Steps::Candidate> Steps::find(const AXUIElement& root, const Reader& reader) {
    return TeamsFocusedEditableFinder::find(std::optional<AXUIElement>(root), reader);
}

std::optional<Steps::Candidate> Steps::retained(const AXUIElement& root, const AXUIElement& element,
                                                const Reader& reader) {
    return TeamsFocusedEditableFinder::candidate(
        element, reader, TeamsNativeMacSurfaceLeasePolicy::focusedRouteConfirms(root, element, reader));
}

std::optional<Steps::SemanticIdentity> Steps::semanticIdentity(const Candidate& candidate) {
    return TeamsNativeMacSurfaceLeasePolicy::semanticIdentity(candidate);
}

std::optional<TeamsComposeSurfaceFingerprint> Steps::surfaceFingerprint(const Candidate& candidate,
                                                                        const Reader& reader) {
    auto rawDraft = reader.stringAttribute("AXValue", candidate.element, valueReadTimeout);
    if (!rawDraft) return std::nullopt;
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, valueReadTimeout);
    if (!range) return std::nullopt;
    const TeamsTextRange selectedRange{.location = range->location, .length = range->length};
    auto observation = TeamsComposeDraftExtractor::extract(*rawDraft, selectedRange, candidate.element, reader);
    if (!observation) return std::nullopt;
    auto windowTitle = SurfaceWindowTitle::of(candidate.element, reader, valueReadTimeout).value_or("");
    auto surfaceID = TeamsSurfaceIdentity::surfaceID(candidate.chromeAXNodeID, candidate.role, candidate.description,
                                                     candidate.domIdentifier, windowTitle);
    return TeamsComposeSurfaceFingerprint{.surfaceID = std::move(surfaceID),
                                          .rawDraft = std::move(*rawDraft),
                                          .selectedRange = selectedRange,
                                          .draftObservation = std::move(*observation),
                                          .windowTitle = std::move(windowTitle)};
}

namespace {

std::optional<Steps::Prepared> prepared(const Steps::Candidate& candidate, const std::optional<AXUIElement>& root,
                                        const Steps::Reader& reader,
                                        const std::optional<Steps::ContextEvidence>& contextEvidenceOverride) {
    auto fingerprint = Steps::surfaceFingerprint(candidate, reader);
    if (!fingerprint) return std::nullopt;
    auto context = contextEvidenceOverride ? *contextEvidenceOverride : TeamsContextTextExtractor::extract(root, reader);
    auto placement = TeamsPlacementExtractor::extract(candidate, fingerprint->selectedRange, reader);
    return Steps::Prepared{.fingerprint = std::move(*fingerprint),
                           .contextEvidence = std::move(context),
                           .placement = std::move(placement)};
}

}  // namespace

std::optional<AXUIElement> Steps::window(const AXUIElement& root, const Candidate&, const Reader& reader) {
    return reader.elementAttribute("AXFocusedWindow", root, traversalTimeout);
}

std::optional<Steps::Pending> Steps::readSurface(const Candidate& candidate, const AXUIElement& root,
                                                 const AXUIElement&, uint64_t, const Reader& reader,
                                                 const Scope& contextEvidenceOverride) {
    auto read = prepared(candidate, std::optional<AXUIElement>(root), reader, contextEvidenceOverride);
    if (!read) return std::nullopt;
    auto rechecked = retained(root, candidate.element, reader);
    if (!rechecked) return std::nullopt;
    const auto terminal = surfaceFingerprint(*rechecked, reader);
    if (!terminal || terminal->surfaceID != read->fingerprint.surfaceID) return std::nullopt;
    return Pending{.prepared = std::move(*read), .rechecked = std::move(*rechecked)};
}

TeamsComposeFacts Steps::assemble(const Candidate& candidate, Prepared prepared, uint64_t revisionId) {
    auto& observation = prepared.fingerprint.draftObservation;
    return TeamsComposeFacts{.surfaceID = std::move(prepared.fingerprint.surfaceID),
                             .revisionId = revisionId,
                             .role = candidate.role,
                             .description = candidate.description,
                             .title = candidate.title,
                             .placeholder = candidate.placeholder,
                             .domIdentifier = candidate.domIdentifier,
                             .chromeAXNodeID = candidate.chromeAXNodeID,
                             .windowTitle = std::move(prepared.fingerprint.windowTitle),
                             .rawDraft = std::move(prepared.fingerprint.rawDraft),
                             .draft = std::move(observation.draft),
                             .selectedRange = prepared.fingerprint.selectedRange,
                             .draftSelection = observation.draftSelection,
                             .quotedPrefixEvidence = std::move(observation.quotedPrefixEvidence),
                             .placement = std::move(prepared.placement),
                             .contextEvidence = std::move(prepared.contextEvidence)};
}

Steps::Read Steps::read(const Candidate& candidate, Pending pending, uint64_t revisionId) {
    return TeamsLiveComposeRead{.candidate = candidate,
                                .facts = assemble(candidate, std::move(pending.prepared), revisionId)};
}

std::optional<Steps::Facts> Steps::leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader, const Scope& contextEvidenceOverride) {
    const auto candidate = TeamsFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    auto read = prepared(*candidate, root, reader, contextEvidenceOverride);
    if (!read) return std::nullopt;
    return assemble(*candidate, std::move(*read), revisionId);
}

std::optional<TeamsNativeMacSurfaceValidationSnapshot> TeamsNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const AXReading<AXUIElement>& reader) const {
    auto read = contractsRead(root, revisionId, reader);
    if (!read) return std::nullopt;
    std::vector<TeamsNativeMacContextTextBlockEvidence> contextText;
    if (const auto blocks = read->facts.contextEvidence.provenValue()) {
        for (const auto& block : *blocks) {
            contextText.push_back(TeamsNativeMacContextTextBlockEvidence{.kind = block.kind,
                                                                         .rawAuthorFragments = block.rawAuthorFragments,
                                                                         .rawContentFragments = block.rawContentFragments,
                                                                         .frame = block.frame,
                                                                         .proximityRank = block.proximityRank});
        }
    }
    return TeamsNativeMacSurfaceValidationSnapshot{.product = std::move(read->contracts.product),
                                                   .suggestionSurface = std::move(read->contracts.suggestionSurface),
                                                   .contextText = std::move(contextText)};
}

}  // namespace corvaline
