#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using Policy = GoogleDocsBrowserURLPolicy;

namespace {

bool isBlankText(std::string_view text) { return text::trimmingWhiteSpaceAndNewlines(text).empty(); }

bool sameText(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    return first && second && text::canonicallyEquivalent(*first, *second);
}

}  // namespace

std::optional<std::string> Core::projectedDraft(const GoogleDocsScopedInputBuffer& inputBuffer) {
    const auto& base = inputBuffer.baseDraft();
    if (!base) return std::nullopt;
    if (inputBuffer.isAppendOnlySinceBaseDraft()) return *base + inputBuffer.text();
    if (inputBuffer.text().empty()) return *base;
    return std::nullopt;
}

bool Core::isJournalDocument(const Candidate& candidate, const GoogleDocsScopedInputBuffer& inputBuffer) {
    const std::optional<std::string> url = candidate.pageURL;
    return inputBuffer.expectedDocumentID() && inputBuffer.expectedDocumentTabID() &&
           sameText(Policy::documentID(url), inputBuffer.expectedDocumentID()) &&
           sameText(Policy::documentTabID(url), inputBuffer.expectedDocumentTabID());
}

std::optional<std::string> Core::rawTextEndingInProjection(const Candidate& candidate, int64_t rawEnd,
                                                           const std::optional<std::string>& marker,
                                                           std::string_view projected, const Reader& reader) {
    auto raw = GoogleDocsDraftExtractor::directFocusedDocumentTextRead(candidate, reader).rawValue();
    if (!raw) return std::nullopt;
    const auto prefix = GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix(*raw, {rawEnd, 0}, marker);
    if (!prefix || !SuggestionTextBytes::equals(GoogleDocsTextNormalization::normalized(*prefix), projected)) {
        return std::nullopt;
    }
    return raw;
}

std::optional<GoogleDocsPlacementExtraction> Core::projectedTerminalPlacement(
    const Candidate& candidate, GoogleDocsTextRange caret, std::string_view projected, std::string_view raw,
    int64_t rawEnd, const std::optional<std::string>& marker, std::string_view surfaceID, const Reader& reader) const {
    auto extraction = host_->placementReader().projectedPlacement(candidate, caret, projected, marker, surfaceID, reader);
    if (!extraction) return std::nullopt;
    if (!host_->boundaryResolver().acceptsTerminalBoundary(candidate, raw, rawEnd, marker, extraction->placement, reader)) {
        return std::nullopt;
    }
    return extraction;
}

bool Core::rawTextUnchanged(const Candidate& candidate, std::string_view raw, int64_t rawEnd,
                            const std::optional<std::string>& marker, const Reader& reader) {
    const auto reread = GoogleDocsDraftExtractor::directFocusedDocumentTextRead(candidate, reader).rawValue();
    return reread && SuggestionTextBytes::equals(*reread, raw) &&
           GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix(*reread, {rawEnd, 0}, marker);
}

std::optional<GoogleDocsSuggestionSurfaceRead> Core::projectedSuggestionSurfaceRead(
    const Candidate& candidate, uint64_t revisionId, const GoogleDocsScopedInputBuffer& inputBuffer,
    std::string_view scopedSurfaceID, std::string_view baseDraft, const Reader& reader) const {
    if (!isJournalDocument(candidate, inputBuffer)) return std::nullopt;
    if (!candidate.accessibilityProof.hasRequiredEditorAccessibility) return std::nullopt;
    const auto reported = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, selectionReadTimeout);
    if (!reported || reported->length != 0 || reported->location < 0) return std::nullopt;
    const int64_t caretLocation = reported->location;
    const std::string surface = surfaceID(candidate);
    if (!text::canonicallyEquivalent(surface, scopedSurfaceID)) return std::nullopt;

    const std::string projected = std::string(baseDraft) + inputBuffer.text();
    if (isBlankText(projected)) return std::nullopt;
    const auto projectedLength = static_cast<int64_t>(text::utf16Length(projected));
    const auto& proof = inputBuffer.projectedSelectionProof();
    if (!proof || !text::canonicallyEquivalent(proof->surfaceID(), scopedSurfaceID) ||
        proof->expectedSemanticEndUTF16Location() != projectedLength ||
        proof->expectedReportedSelectionUTF16Location() != caretLocation) {
        return std::nullopt;
    }
    const int64_t rawEnd = proof->expectedRawAXSemanticEndUTF16Location();
    const auto& marker = proof->terminalMarkerIdentifier();
    const auto raw = rawTextEndingInProjection(candidate, rawEnd, marker, projected, reader);
    if (!raw) return std::nullopt;
    const auto extraction =
        projectedTerminalPlacement(candidate, {caretLocation, 0}, projected, *raw, rawEnd, marker, surface, reader);
    if (!extraction) return std::nullopt;

    // Nothing may have moved while the page was read.
    const auto reread = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, selectionReadTimeout);
    if (!reread || reread->location != caretLocation || reread->length != 0) return std::nullopt;
    if (!rawTextUnchanged(candidate, *raw, rawEnd, marker, reader)) return std::nullopt;

    SuggestionSurfaceState state;
    state.surfaceID = surface;
    state.revisionId = revisionId;
    state.draft = projected;
    state.placementReadiness = SuggestionPlacementReadiness::ready(extraction->placement);
    state.canInject = true;
    state.proofKind = SuggestionSurfaceProofKind::projected;
    state.projectionBaseDraft = isBlankText(baseDraft) ? projected : std::string(baseDraft);
    return GoogleDocsSuggestionSurfaceRead::make(
        std::move(state), GoogleDocsDraftSource::verifiedAXDocumentText,
        GoogleDocsSelectionProjectionAnchor::make(projectedLength, rawEnd, caretLocation, marker));
}

}  // namespace corvaline
