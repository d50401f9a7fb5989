#include "Apps/Slack/Compose/SlackComposeFactExtractor.h"

#include "SurfaceAdapters/Candidates/SurfaceWindowTitle.h"

#include <utility>

namespace corvaline {

std::optional<SlackComposeFacts> SlackComposeFactExtractor::extract(
    const Candidate& candidate, const AXUIElement& currentUserIdentityRoot, uint64_t revisionId, const Reader& reader,
    const std::optional<BlockEvidence>& contextEvidenceOverride) {
    const auto preReadTitle = windowTitle(candidate.element, reader).value_or("");
    const auto prepared = prepare(candidate, currentUserIdentityRoot, reader, contextEvidenceOverride, preReadTitle);
    if (!prepared) return std::nullopt;
    const auto rechecked = SlackFocusedEditableFinder::candidate(candidate.element, reader);
    if (!rechecked) return std::nullopt;
    const auto terminalTitle = windowTitle(rechecked->element, reader).value_or("");
    const auto snapshot = terminalSnapshot(*rechecked, *prepared, terminalTitle, reader);
    if (!snapshot) return std::nullopt;
    return makeFacts(*prepared, *snapshot, revisionId);
}

namespace {

// The draft read last on this thread (the main one): the reads of one key find the same bytes.
thread_local SharedText lastRawDraft;

}  // namespace

std::optional<SlackComposePreparedFacts> SlackComposeFactExtractor::prepare(
    const Candidate& candidate, const AXUIElement& currentUserIdentityRoot, const Reader& reader,
    const std::optional<BlockEvidence>& contextEvidenceOverride, const std::string& preReadWindowTitle) {
    auto rawDraft = reader.stringAttribute("AXValue", candidate.element, readTimeout);
    if (!rawDraft) return std::nullopt;
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, readTimeout);
    if (!range) return std::nullopt;
    const SlackComposeTextRange selectedRange{range->location, range->length};

    BlockEvidence blocks = BlockEvidence::notRead();
    auto user = SlackCurrentUserIdentityEvidence::unresolved();
    if (contextEvidenceOverride) {
        blocks = *contextEvidenceOverride;
    } else {
        blocks = SlackContextTextExtractor::extract(candidate, reader);
        user = SlackCurrentUserIdentityExtractor::extract(currentUserIdentityRoot, reader);
    }

    auto placement = SlackGhostPlacementExtractor::extract(candidate, selectedRange, reader);
    return SlackComposePreparedFacts{
        .rawDraft = SharedText::reusing(lastRawDraft, std::move(*rawDraft)),
        .selectedRange = selectedRange,
        .ghostPlacementArea = std::move(placement),
        .contextEvidence = observationEvidence(blocks, user),
        .preReadRouteProof = {SlackSurfaceIdentity::surfaceID(candidate.chromeAXNodeID, candidate.role,
                                                              candidate.description, preReadWindowTitle)}};
}

std::optional<SlackComposeTerminalSnapshot> SlackComposeFactExtractor::terminalSnapshot(
    const Candidate& candidate, const SlackComposePreparedFacts& prepared, const std::string& windowTitle,
    const Reader& reader) {
    auto fingerprint = surfaceFingerprint(candidate, windowTitle, reader);
    if (!fingerprint || fingerprint->surfaceID != prepared.preReadRouteProof.surfaceID) return std::nullopt;
    return SlackComposeTerminalSnapshot{.candidate = candidate, .fingerprint = std::move(*fingerprint)};
}

SlackComposeFacts SlackComposeFactExtractor::makeFacts(const SlackComposePreparedFacts& prepared,
                                                       const SlackComposeTerminalSnapshot& terminalSnapshot,
                                                       uint64_t revisionId) {
    return SlackComposeFacts{.surfaceID = terminalSnapshot.fingerprint.surfaceID,
                             .revisionId = revisionId,
                             .role = terminalSnapshot.candidate.role,
                             .description = terminalSnapshot.candidate.description,
                             .windowTitle = terminalSnapshot.fingerprint.windowTitle,
                             .rawDraft = prepared.rawDraft,  // shared, not copied
                             .selectedRange = prepared.selectedRange,
                             .ghostPlacementArea = prepared.ghostPlacementArea,
                             .contextEvidence = prepared.contextEvidence};
}

std::optional<SlackComposeSurfaceFingerprint> SlackComposeFactExtractor::surfaceFingerprint(
    const Candidate& candidate, const std::string& windowTitle, const Reader&) {
    return SlackComposeSurfaceFingerprint{
        .surfaceID = SlackSurfaceIdentity::surfaceID(candidate.chromeAXNodeID, candidate.role, candidate.description,
                                                     windowTitle),
        .windowTitle = windowTitle,
        .role = candidate.role,
        .description = candidate.description};
}

std::optional<std::string> SlackComposeFactExtractor::windowTitle(const AXUIElement& element, const Reader& reader) {
    return SurfaceWindowTitle::of(element, reader, readTimeout);
}

}  // namespace corvaline
