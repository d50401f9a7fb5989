#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Apps/GoogleDocs/Core/GoogleDocsPlacementRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using Policy = GoogleDocsBrowserURLPolicy;

namespace {

template <class T>
bool presentAndEqual(const std::optional<T>& first, const std::optional<T>& second) {
    return first && second && *first == *second;
}

bool sameText(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    return first && second && text::canonicallyEquivalent(*first, *second);
}

SuggestionPlacementReadiness placementReadiness(const GoogleDocsPlacementRead& read) {
    if (const auto* extraction = read.extraction()) return SuggestionPlacementReadiness::ready(extraction->placement);
    if (read.is<GoogleDocsPlacementRead::DefinitiveUnavailable>()) return SuggestionPlacementReadiness::definitiveUnavailable();
    return SuggestionPlacementReadiness::retryableUnavailable();
}

}  // namespace

bool Core::validateExpectedDocumentRoute(const Candidate& candidate, uint64_t, const GoogleDocsScopedInputBuffer& inputBuffer) {
    if (!inputBuffer.expectedDocumentID()) return true;
    const std::optional<std::string> url = candidate.pageURL;
    return sameText(Policy::documentID(url), inputBuffer.expectedDocumentID()) &&
           sameText(Policy::documentTabID(url), inputBuffer.expectedDocumentTabID());
}

Core::ScopedInputBuffer Core::scopedInputBuffer(const GoogleDocsScopedInputBuffer& buffer, std::string_view surfaceID,
                                                int64_t reportedSelectionLocation) {
    ScopedInputBuffer scoped;
    const bool forThisSurface = buffer.surfaceID() && text::canonicallyEquivalent(*buffer.surfaceID(), surfaceID);
    if (buffer.surfaceID()) {
        // A journal bound to another surface contributes nothing.
        if (forThisSurface) {
            scoped.text = buffer.text();
            scoped.baseDraft = buffer.baseDraft();
            scoped.isAppendOnlySinceBaseDraft = buffer.isAppendOnlySinceBaseDraft();
        }
    } else {
        scoped.text = buffer.text();
        scoped.baseDraft = buffer.baseDraft();
        scoped.isAppendOnlySinceBaseDraft = buffer.isAppendOnlySinceBaseDraft();
        scoped.isRouteScopedProvisional = buffer.truthScopeID().has_value();
        scoped.isHostSettledProvisional = scoped.isRouteScopedProvisional &&
                                          presentAndEqual(buffer.hostSettledMutationFence(), buffer.mutationFence());
    }
    scoped.mustRetainInjectedTextProjection = buffer.pendingInjectedTextCount() >= 1 && forThisSurface;
    const auto& proof = buffer.projectedSelectionProof();
    const bool everyMutationJournaled =
        presentAndEqual(buffer.hostTextMutationGenerationAtReadStart(), buffer.hostDeliveryGenerationAtReadStart()) &&
        presentAndEqual(buffer.hostDeliveryGenerationAtReadStart(), buffer.journaledHostTextMutationGeneration());
    const bool settledOrProjectedHere =
        presentAndEqual(buffer.hostSettledMutationFence(), buffer.mutationFence()) ||
        (proof && text::canonicallyEquivalent(proof->surfaceID(), surfaceID) &&
         proof->expectedReportedSelectionUTF16Location() == reportedSelectionLocation);
    scoped.canRebaseVerifiedAXConflict = !scoped.mustRetainInjectedTextProjection && buffer.pendingInjectedTextCount() < 1 &&
                                         buffer.truthScopeID().has_value() && forThisSurface && everyMutationJournaled &&
                                         settledOrProjectedHere;
    return scoped;
}

std::optional<GoogleDocsComposeFacts> Core::facts(const Candidate& candidate, uint64_t revisionId,
                                                  const GoogleDocsScopedInputBuffer& inputBuffer,
                                                  const std::optional<GoogleDocsTextRange>& prevalidatedSelectedRange,
                                                  bool expectedDocumentRouteIsValidated, const Reader& reader) const {
    if (!expectedDocumentRouteIsValidated && !validateExpectedDocumentRoute(candidate, revisionId, inputBuffer)) {
        return std::nullopt;
    }
    std::optional<GoogleDocsTextRange> reported = prevalidatedSelectedRange;
    if (!reported) {
        const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, selectionReadTimeout);
        if (!range) return std::nullopt;
        reported = GoogleDocsTextRange{range->location, range->length};
    }
    if (!reported->isCaret()) return std::nullopt;
    const int64_t caretLocation = reported->location;
    const std::string surface = surfaceID(candidate);
    const auto scoped = scopedInputBuffer(inputBuffer, surface, caretLocation);

    const auto resolution = host_->selectionResolver().resolve(candidate, {caretLocation, 0}, reader);
    const auto policy = host_->truthMode() == GoogleDocsSurfaceTruthMode::authoritativeReconciliation
                            ? GoogleDocsDraftExtractionPolicy::authoritativeReconciliation
                            : GoogleDocsDraftExtractionPolicy::selectionAnchoredProjection;
    const auto draft = GoogleDocsDraftExtractor::extract(
        candidate, resolution.semanticSelectedRange, scoped.text, scoped.baseDraft, scoped.isAppendOnlySinceBaseDraft,
        scoped.isRouteScopedProvisional, scoped.isHostSettledProvisional, scoped.canRebaseVerifiedAXConflict,
        scoped.mustRetainInjectedTextProjection, policy, reader);
    if (!draft) return std::nullopt;
    // The resolver and the extractor each read the text: a marker proof stands only on the text
    // both saw.
    const auto* proof = resolution.terminalBoundaryRead.provenProof();
    if (proof && resolution.rawAXDocumentText &&
        !SuggestionTextBytes::equals(draft->rawAXDocumentText, *resolution.rawAXDocumentText)) {
        return std::nullopt;
    }

    const auto placement = host_->placementReader().placementRead(candidate, resolution, *draft, surface, reader);
    auto boundary = host_->boundaryResolver().boundaryResolution(candidate, resolution, *draft, placement, reader);

    if (!terminalSelectionRemainedStable(resolution, candidate, reader)) return std::nullopt;
    if (proof) {
        const auto reread = GoogleDocsDraftExtractor::directFocusedDocumentTextRead(candidate, reader).rawValue();
        if (!SuggestionTextBytes::equals(reread, resolution.rawAXDocumentText)) return std::nullopt;
    }

    std::optional<GoogleDocsTerminalBoundaryRejection> rejection;
    if (const auto* rejected = resolution.terminalBoundaryRead.as<GoogleDocsTerminalBoundaryRead::Rejected>()) {
        rejection = rejected->rejection;
    }

    const auto semantic = resolution.semanticSelectedRange;
    std::optional<GoogleDocsSelectionProjectionAnchor> anchor;
    if (host_->truthMode() == GoogleDocsSurfaceTruthMode::selectionAnchoredProjection &&
        draft->source == GoogleDocsDraftSource::verifiedAXDocumentText && resolution.reportedSelectedRange.length == 0 &&
        semantic.length == 0 && isSupportedDocumentEnd(boundary.boundaryKind) &&
        placement.is<GoogleDocsPlacementRead::Ready>()) {
        const auto draftLength = static_cast<int64_t>(text::utf16Length(draft->userDraft));
        // The anchor's own rules refuse a draft beyond the semantic end, a negative caret and a
        // marker that is not a UUID.
        anchor = GoogleDocsSelectionProjectionAnchor::make(
            draftLength, semantic.location, caretLocation,
            proof ? std::optional<std::string>(proof->markerIdentifier) : std::nullopt);
    }

    const auto* extraction = placement.extraction();
    return GoogleDocsComposeFacts{
        .surfaceID = surface,
        .revisionId = revisionId,
        .browserKind = host_->browserKind(),
        .pageURL = candidate.pageURL,
        .role = candidate.role,
        .domIdentifier = candidate.domIdentifier,
        .description = candidate.description,
        .windowTitle = candidate.windowTitle,
        .webAreaTitle = candidate.webAreaTitle,
        .composeFrame = candidate.composeFrame,
        .reportedSelectedRange = resolution.reportedSelectedRange,
        .selectedRange = semantic,
        .terminalBoundaryRejection = std::move(rejection),
        .selectionProjectionAnchor = std::move(anchor),
        .accessibilityProof = candidate.accessibilityProof,
        .rawAXDocumentText = draft->rawAXDocumentText,
        .isAuthoritativelyEmptyDocument = draft->isAuthoritativelyEmptyDocument,
        .currentnessAXDocumentText = draft->rawAXDocumentText,
        .documentTextSource = draft->documentTextSource,
        .documentTextAreaLength = draft->documentTextAreaLength,
        .staticFragmentTextLength = draft->staticFragmentTextLength,
        .staticFragmentCount = draft->staticFragmentCount,
        .inputBuffer = draft->inputBuffer,
        .inputBufferBaseDraft = scoped.baseDraft,
        .verifiedProjectionBaseDraft = draft->verifiedProjectionBaseDraft,
        .userDraft = draft->userDraft,
        .draftSource = draft->source,
        .boundaryKind = boundary.boundaryKind,
        .visualBoundaryProof = std::move(boundary.visualProof),
        .placementReadiness = placementReadiness(placement),
        .invalidatesStructuralCandidate = placement.invalidatesStructuralCandidate(),
        .placementSource = extraction ? extraction->source : "nil",
        .placementFontSizeSource = extraction ? std::string(name(extraction->fontSizeSource)) : "nil",
    };
}

}  // namespace corvaline
