#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using Attempt = GoogleDocsProjectedProofRenewalAttempt;
using Result = GoogleDocsChromeRenderSurfaceAuthorizationResult;

std::string_view name(GoogleDocsProjectedProofRenewalCancellationReason reason) {
    switch (reason) {
        case GoogleDocsProjectedProofRenewalCancellationReason::physicalInputFenceAdvanced:
            return "physicalInputFenceAdvanced";
        case GoogleDocsProjectedProofRenewalCancellationReason::textMutationFenceAdvanced:
            return "textMutationFenceAdvanced";
    }
    return {};
}

Attempt Core::projectedProofRenewalAttempt(const std::optional<AXUIElement>& root,
                                           const std::optional<std::string>& pageURL, uint64_t revisionId,
                                           const SuggestionSurfaceState& currentProof,
                                           const SuggestionSurfaceState& renderedProof,
                                           const GoogleDocsScopedInputBuffer& buffer, const Reader& reader) const {
    const Attempt notApplicable{Attempt::NotApplicable{}};
    if (currentProof.proofKind != SuggestionSurfaceProofKind::projected ||
        !text::canonicallyEquivalent(currentProof.surfaceID, renderedProof.surfaceID) ||
        !SuggestionTextBytes::equals(currentProof.draft, renderedProof.draft)) {
        return notApplicable;
    }
    const auto& proof = buffer.projectedSelectionProof();
    const auto process = buffer.processIdentifier();
    if (!process || !proof || !buffer.surfaceID() ||
        !text::canonicallyEquivalent(*buffer.surfaceID(), currentProof.surfaceID) ||
        !text::canonicallyEquivalent(proof->surfaceID(), currentProof.surfaceID)) {
        return notApplicable;
    }
    const auto projected = projectedDraft(buffer);
    if (static_cast<int64_t>(text::utf16Length(currentProof.draft)) != proof->expectedSemanticEndUTF16Location() ||
        !projected || !SuggestionTextBytes::equals(*projected, currentProof.draft)) {
        return notApplicable;
    }
    const std::optional<uint64_t> generations[] = {
        buffer.hostTextMutationGenerationAtReadStart(), buffer.hostDeliveryGenerationAtReadStart(),
        buffer.runtimeResolutionGenerationAtReadStart(), buffer.journaledHostTextMutationGeneration()};
    for (const auto& generation : generations) {
        if (generation != generations[0]) return notApplicable;
    }
    const HostTextMutationCaptureFence::Snapshot atReadStart{
        .capturedGeneration = buffer.hostTextMutationGenerationAtReadStart(),
        .hostDeliveryGeneration = buffer.hostDeliveryGenerationAtReadStart(),
        .runtimeResolutionGeneration = buffer.runtimeResolutionGenerationAtReadStart()};
    if (!(HostTextMutationCaptureFence::snapshot(*process) == atReadStart)) return notApplicable;
    const auto physical = HostPhysicalInputCaptureFence::snapshot(*process);
    if (!physical.isSettled()) return notApplicable;

    const auto live = fastLiveCandidateRead(root, pageURL, buffer.expectedDocumentID(), buffer.expectedDocumentTabID(),
                                            currentProof.surfaceID, reader);
    if (!live || !live->candidate.accessibilityProof.hasRequiredEditorAccessibility) return notApplicable;
    const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", live->candidate.element, selectionReadTimeout);
    if (!range || range->length != 0 || range->location < 0 ||
        !text::canonicallyEquivalent(surfaceID(live->candidate), currentProof.surfaceID)) {
        return notApplicable;
    }
    // The page reports the caret where the projection expects it: nothing to renew.
    if (range->location == proof->expectedReportedSelectionUTF16Location()) return notApplicable;

    GoogleDocsProjectedProofRenewalEvidence evidence{
        .reportedSelectedRange = {range->location, 0},
        .expectedReportedSelectionUTF16Location = proof->expectedReportedSelectionUTF16Location(),
        .expectedSemanticEndUTF16Location = proof->expectedSemanticEndUTF16Location(),
    };
    Attempt attempt;
    auto read = authoritativeInjectionSurfaceRead(live->candidate, {range->location, 0}, currentProof.surfaceID,
                                                  revisionId, reader);
    if (!read) {
        evidence.authoritativeReadOutcome = "unavailable";
        attempt = {Attempt::Rejected{evidence}};
    } else if (!SuggestionTextBytes::equals(read->surface.draft, currentProof.draft) ||
               !SuggestionTextBytes::equals(read->surface.draft, renderedProof.draft)) {
        evidence.authoritativeReadOutcome = "verifiedAXDraftMismatch";
        evidence.exactDraftMatch = false;
        attempt = {Attempt::Rejected{evidence}};
    } else if (!read->observation.selectionProjectionAnchor) {
        evidence.authoritativeReadOutcome = "selectionProjectionAnchorMissing";
        evidence.exactDraftMatch = true;
        attempt = {Attempt::Rejected{evidence}};
    } else {
        evidence.authoritativeReadOutcome = "verifiedAXObservation";
        evidence.exactDraftMatch = true;
        attempt = {Attempt::Available{std::move(*read), evidence}};
    }

    // Handed out only under both fences, physical input outside; a fence that moved during the
    // work cancels even an available read.
    bool textMutationHeld = false;
    const bool physicalHeld = HostPhysicalInputCaptureFence::withStableSnapshot(physical, *process, [&] {
        textMutationHeld = HostTextMutationCaptureFence::withStableSnapshot(atReadStart, *process, [] {});
    });
    using Reason = GoogleDocsProjectedProofRenewalCancellationReason;
    if (!physicalHeld) return {Attempt::Cancelled{evidence, Reason::physicalInputFenceAdvanced}};
    if (!textMutationHeld) return {Attempt::Cancelled{evidence, Reason::textMutationFenceAdvanced}};
    return attempt;
}

Result Core::renewingRenderSurfaceAuthorizationResult(const std::optional<AXUIElement>& root,
                                                      const std::optional<std::string>& pageURL, uint64_t revisionId,
                                                      const SuggestionSurfaceState& currentProof,
                                                      const SuggestionSurfaceState& renderedProof,
                                                      GoogleDocsDraftTruthSession& draftTruthSession,
                                                      const Reader& reader) const {
    const auto snapshot = draftTruthSession.snapshot();
    auto first = renderSurfaceAuthorizationResult(root, pageURL, revisionId, currentProof, renderedProof, snapshot, reader);
    if (!first.is<Result::DefinitiveRejected>()) return first;
    const auto attempt =
        projectedProofRenewalAttempt(root, pageURL, revisionId, currentProof, renderedProof, snapshot, reader);
    const auto* available = attempt.as<Attempt::Available>();
    if (!available) return first;
    const auto& read = available->read;
    if (!draftTruthSession.reconcile(snapshot, read.surface, read.observation.draftSource,
                                     read.observation.selectionProjectionAnchor)) {
        return Result::definitiveRejected();
    }
    return renderSurfaceAuthorizationResult(root, pageURL, revisionId, currentProof, renderedProof,
                                            draftTruthSession.snapshot(), reader);
}

}  // namespace corvaline
