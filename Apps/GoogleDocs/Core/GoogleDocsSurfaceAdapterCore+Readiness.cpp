#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;

GoogleDocsAccessibilityReadiness Core::accessibilityReadiness(const Candidate& candidate, const Reader& reader) const {
    std::optional<GoogleDocsTextRange> reported;
    if (const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, selectionReadTimeout)) {
        reported = GoogleDocsTextRange{range->location, range->length};
    }
    const bool hasCollapsedSelection = reported && reported->isCaret();
    std::optional<GoogleDocsSelectionResolution> resolution;
    if (reported) resolution = host_->selectionResolver().resolve(candidate, *reported, reader);

    std::optional<GoogleDocsReadableDocumentText> readable;
    if (auto read = GoogleDocsDraftExtractor::readableAXDocumentTextRead(candidate, reader)) {
        readable = GoogleDocsReadableDocumentText{.text = std::move(read->first), .source = read->second};
    }
    const std::string surface = surfaceID(candidate);

    std::optional<GoogleDocsPlacementExtraction> placement;
    if (reported) {
        placement = host_->placementReader().readinessPlacement(candidate, *reported, &*resolution, surface, reader);
    }

    auto kind = GoogleDocsComposeBoundaryKind::invalidSelection;
    if (reported && readable && reported->isCaret()) {
        if (resolution->terminalBoundaryRead.provenProof() &&
            !SuggestionTextBytes::equals(resolution->rawAXDocumentText, std::optional(readable->text))) {
            // A marker proven on a text other than the one read now proves nothing about it.
            kind = GoogleDocsComposeBoundaryKind::midLine;
        } else {
            kind = host_->boundaryResolver()
                       .readinessBoundaryResolution(candidate, *resolution, *readable,
                                                    placement ? std::optional(placement->placement) : std::nullopt, reader)
                       .boundaryKind;
        }
    }

    GoogleDocsAccessibilityReadiness readiness{
        .hasFocusedBody = true,
        .hasCollapsedSelection = hasCollapsedSelection,
        .hasReadableDocumentText = readable.has_value(),
        .hasPlacement = placement.has_value(),
        .hasBrailleSupport = candidate.accessibilityProof.hasRequiredEditorAccessibility,
        .isAtSupportedDocumentEnd = isSupportedDocumentEnd(kind),
        .surfaceID = surface,
        .missingReasons = {},
    };
    auto& missing = readiness.missingReasons;
    if (!reported) {
        missing.emplace_back("selectedTextRange");
    } else if (!hasCollapsedSelection) {
        missing.emplace_back("collapsedSelection");
    }
    if (!readiness.hasReadableDocumentText) missing.emplace_back("readableDocumentText");
    if (!readiness.hasPlacement) missing.emplace_back("caretPlacement");
    if (!readiness.hasBrailleSupport) missing.emplace_back("brailleSupport");
    if (!readiness.isAtSupportedDocumentEnd) missing.emplace_back("documentEnd");
    return readiness;
}

std::optional<GoogleDocsPlacementProof> Core::placementProof(const Candidate& candidate, const Reader& reader) const {
    if (!candidate.accessibilityProof.hasRequiredEditorAccessibility) return std::nullopt;
    const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, selectionReadTimeout);
    if (!range || !GoogleDocsTextRange{range->location, range->length}.isCaret()) return std::nullopt;
    std::string surface = surfaceID(candidate);
    auto extraction = host_->placementReader().placementProof(candidate, range->location, surface, reader);
    if (!extraction) return std::nullopt;
    return GoogleDocsPlacementProof{.surfaceID = std::move(surface), .placement = std::move(extraction->placement)};
}

}  // namespace corvaline
