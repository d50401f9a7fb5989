#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;

namespace {

// All four absent, or all present and equal: every captured mutation was delivered, resolved and
// journaled when the journal's read started.
bool generationsAgree(const GoogleDocsScopedInputBuffer& buffer) {
    const std::optional<uint64_t> generations[] = {
        buffer.hostTextMutationGenerationAtReadStart(), buffer.hostDeliveryGenerationAtReadStart(),
        buffer.runtimeResolutionGenerationAtReadStart(), buffer.journaledHostTextMutationGeneration()};
    for (const auto& generation : generations) {
        if (generation != generations[0]) return false;
    }
    return true;
}

}  // namespace

std::optional<SuggestionSurfaceState> Core::projectedInjectionSurfaceState(
    const Candidate& candidate, GoogleDocsTextRange selectedRange, std::string_view surfaceID, uint64_t revisionId,
    const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
    const GoogleDocsScopedInputBuffer& inputBuffer, const Reader& reader) const {
    if (!SuggestionTextBytes::equals(currentProof.draft, renderedProof.draft)) return std::nullopt;
    if (!isJournalDocument(candidate, inputBuffer)) return std::nullopt;
    const auto& proof = inputBuffer.projectedSelectionProof();
    const auto process = inputBuffer.processIdentifier();
    if (!inputBuffer.surfaceID() || !text::canonicallyEquivalent(*inputBuffer.surfaceID(), surfaceID) || !process ||
        !proof || !text::canonicallyEquivalent(proof->surfaceID(), surfaceID) ||
        proof->expectedReportedSelectionUTF16Location() != selectedRange.location) {
        return std::nullopt;
    }
    const auto projected = projectedDraft(inputBuffer);
    if (!projected || !SuggestionTextBytes::equals(*projected, currentProof.draft) ||
        static_cast<int64_t>(text::utf16Length(*projected)) != proof->expectedSemanticEndUTF16Location()) {
        return std::nullopt;
    }
    const int64_t rawEnd = proof->expectedRawAXSemanticEndUTF16Location();
    const auto& marker = proof->terminalMarkerIdentifier();
    const auto raw = rawTextEndingInProjection(candidate, rawEnd, marker, *projected, reader);
    if (!raw) return std::nullopt;
    const HostTextMutationCaptureFence::Snapshot atReadStart{
        .capturedGeneration = inputBuffer.hostTextMutationGenerationAtReadStart(),
        .hostDeliveryGeneration = inputBuffer.hostDeliveryGenerationAtReadStart(),
        .runtimeResolutionGeneration = inputBuffer.runtimeResolutionGenerationAtReadStart()};
    if (!generationsAgree(inputBuffer) || !(HostTextMutationCaptureFence::snapshot(*process) == atReadStart)) {
        return std::nullopt;
    }
    if (!selectedRange.isCaret()) return std::nullopt;
    const auto extraction =
        projectedTerminalPlacement(candidate, selectedRange, *projected, *raw, rawEnd, marker, surfaceID, reader);
    if (!extraction) return std::nullopt;
    const auto reread = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, selectionReadTimeout);
    if (!reread || reread->location != selectedRange.location || reread->length != selectedRange.length) {
        return std::nullopt;
    }
    if (!rawTextUnchanged(candidate, *raw, rawEnd, marker, reader)) return std::nullopt;
    // Made inside the fence's section: a keystroke captured since the journal's read leaves none.
    return HostTextMutationCaptureFence::withStableSnapshot(atReadStart, *process, [&] {
        SuggestionSurfaceState state;
        state.surfaceID = std::string(surfaceID);
        state.revisionId = revisionId;
        state.surroundingContextObservationRevision = currentProof.surroundingContextObservationRevision;
        state.draft = *projected;
        state.placementReadiness = SuggestionPlacementReadiness::ready(extraction->placement);
        state.canInject = true;
        state.proofKind = currentProof.proofKind;
        state.projectionBaseDraft = currentProof.projectionBaseDraft;
        return state;
    });
}

std::optional<GoogleDocsSuggestionSurfaceRead> Core::authoritativeInjectionSurfaceRead(const Candidate& candidate,
                                                                                       GoogleDocsTextRange selectedRange,
                                                                                       std::string_view surfaceID,
                                                                                       uint64_t revisionId,
                                                                                       const Reader& reader) const {
    const auto resolution = host_->selectionResolver().resolve(candidate, selectedRange, reader);
    const auto directText = [&] {
        return GoogleDocsDraftExtractor::directFocusedDocumentTextRead(candidate, reader).rawValue();
    };
    const auto raw = resolution.rawAXDocumentText ? resolution.rawAXDocumentText : directText();
    if (!raw) return std::nullopt;
    const auto semantic = resolution.semanticSelectedRange;
    if (semantic.length != 0 || semantic.location < 0 ||
        static_cast<uint64_t>(semantic.location) > text::utf16Length(*raw)) {
        return std::nullopt;
    }
    const auto before = text::substringForUTF16Range(*raw, 0, static_cast<std::size_t>(semantic.location));
    if (!before) return std::nullopt;
    const std::string draft = GoogleDocsTextNormalization::normalized(*before);
    const auto* proof = resolution.terminalBoundaryRead.provenProof();
    const auto marker = proof ? std::optional<std::string>(proof->markerIdentifier) : std::nullopt;
    if (!selectedRange.isCaret()) return std::nullopt;
    const auto extraction =
        host_->placementReader().projectedPlacement(candidate, selectedRange, draft, marker, surfaceID, reader);
    if (!extraction) return std::nullopt;

    const auto boundaryText = resolution.rawAXDocumentText ? resolution.rawAXDocumentText : directText();
    if (!boundaryText) return std::nullopt;
    const bool authorized = proof && proof->semanticSelectedRange == GoogleDocsTextRange{semantic.location, 0} &&
                            GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(
                                *marker, semantic.location, proof->rawDocumentUTF16Length, *boundaryText);
    if (!authorized && !host_->boundaryResolver().acceptsTerminalBoundary(candidate, *boundaryText, semantic.location,
                                                                          std::nullopt, extraction->placement, reader)) {
        return std::nullopt;
    }
    if (!terminalSelectionRemainedStable(resolution, candidate, reader)) return std::nullopt;
    if (!SuggestionTextBytes::equals(directText(), boundaryText)) return std::nullopt;

    std::optional<GoogleDocsSelectionProjectionAnchor> anchor;
    const auto draftLength = static_cast<int64_t>(text::utf16Length(draft));
    if (host_->truthMode() == GoogleDocsSurfaceTruthMode::selectionAnchoredProjection && draftLength <= semantic.location) {
        anchor = GoogleDocsSelectionProjectionAnchor::make(draftLength, semantic.location, selectedRange.location, marker);
    }
    SuggestionSurfaceState state;
    state.surfaceID = std::string(surfaceID);
    state.revisionId = revisionId;
    state.draft = draft;
    state.placementReadiness = SuggestionPlacementReadiness::ready(extraction->placement);
    state.canInject = true;
    state.proofKind = SuggestionSurfaceProofKind::live;
    return GoogleDocsSuggestionSurfaceRead::make(std::move(state), GoogleDocsDraftSource::verifiedAXDocumentText,
                                                 std::move(anchor));
}

}  // namespace corvaline
