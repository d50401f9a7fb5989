#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementReader.h"

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementExtractor.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementFailureClassifier.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyleReader.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using Reader = GoogleDocsChromePlacementReader;
using Reason = GoogleDocsChromePlacementRejectionReason;
using ColumnReason = GoogleDocsChromeParagraphColumnProofRejectionReason;
using TerminalReason = GoogleDocsChromeTerminalParagraphPlacementRejectionReason;
using ToolbarReason = GoogleDocsChromeToolbarTextStyleRejectionReason;

namespace {

// The column proof's reasons a later read may not repeat: reads that failed or lagged behind.
bool isRetryable(ColumnReason reason) {
    switch (reason) {
        case ColumnReason::focusedParagraphChildrenReadFailed:
        case ColumnReason::paragraphFrameUnavailable:
        case ColumnReason::paragraphRoleUnavailable:
        case ColumnReason::paragraphBlockQuoteUnavailable:
        case ColumnReason::paragraphSelectionUnavailable:
        case ColumnReason::paragraphSelectionLagging:
        case ColumnReason::lineFragmentsReadFailed:
        case ColumnReason::currentLineRoleUnavailable:
        case ColumnReason::currentLineSelectionUnavailable:
        case ColumnReason::currentLineSelectionLagging:
        case ColumnReason::currentLineFrameUnavailable:
        case ColumnReason::currentLineWidthLagging:
        case ColumnReason::priorLineRoleUnavailable:
        case ColumnReason::priorLineFrameUnavailable:
            return true;
        case ColumnReason::invalidExpectedMetrics:
        case ColumnReason::focusedParagraphChildrenUnavailable:
        case ColumnReason::unsupportedParagraphColumnWidth:
        case ColumnReason::unsupportedParagraphRole:
        case ColumnReason::unsupportedParagraphBlockQuote:
        case ColumnReason::lineFragmentsUnavailable:
        case ColumnReason::unsupportedCurrentLineRole:
        case ColumnReason::unsupportedCurrentLineOrigin:
        case ColumnReason::priorLineDoesNotReachColumnEdge:
            return false;
    }
    return false;
}

// The terminal proof's structural and metric refusals are definitive; reads that failed, lagged
// or changed under the re-read are not.
bool isRetryable(TerminalReason reason) {
    switch (reason) {
        case TerminalReason::invalidCaretGeometry:
        case TerminalReason::invalidPageGeometry:
        case TerminalReason::caretOutsidePage:
        case TerminalReason::authorizedMarkerIdentifierInvalid:
        case TerminalReason::invalidRendererFontRequest:
        case TerminalReason::rendererFontUnavailable:
        case TerminalReason::rendererDefaultLineHeightUnavailable:
        case TerminalReason::rendererLineHeightMismatch:
        case TerminalReason::paragraphAttributedFontSizeMismatch:
        case TerminalReason::documentChildrenUnavailable:
        case TerminalReason::terminalDirectChildrenUnavailable:
        case TerminalReason::unsupportedMarkerGroupRole:
        case TerminalReason::markerChildrenUnavailable:
        case TerminalReason::markerChildCountUnsupported:
        case TerminalReason::unsupportedMarkerLeafRole:
        case TerminalReason::markerLeafValueMismatch:
        case TerminalReason::unsupportedParagraphGroupRole:
        case TerminalReason::paragraphFragmentsUnavailable:
        case TerminalReason::paragraphFragmentCountUnsupported:
        case TerminalReason::unsupportedParagraphFragmentRole:
        case TerminalReason::paragraphUTF16LengthOverflow:
        case TerminalReason::invalidParagraphFragmentFrame:
        case TerminalReason::currentFragmentTextEmpty:
        case TerminalReason::currentFragmentRendererWidthMismatch:
        case TerminalReason::currentFragmentRendererCaretMismatch:
        case TerminalReason::priorLongFragmentUnavailable:
        case TerminalReason::priorLongFragmentOriginMismatch:
        case TerminalReason::priorLongFragmentRendererWidthMismatch:
        case TerminalReason::inferredLineLeftOutsidePage:
        case TerminalReason::conservativeRightEdgeUnavailable:
        case TerminalReason::conservativeRightEdgeOutsidePage:
        case TerminalReason::remainingInlineWidthUnavailable:
            return false;
        default:
            return true;
    }
}

}  // namespace

bool Reader::isRetryable(const std::optional<GoogleDocsChromePlacementRejection>& rejection,
                         const std::optional<GoogleDocsChromeToolbarTextStyleRead>& toolbarStyleRead) {
    if (!rejection) return true;
    switch (rejection->reason) {
        case Reason::missingCaretGeometry:
        case Reason::caretOutsideComposeFrame:
        case Reason::missingVisualFontSize:
        case Reason::missingPageContentFrame:
        case Reason::missingHiddenDocumentFrame:
        case Reason::invalidHiddenDocumentInlineWidth:
        case Reason::missingNormalizedDocumentPrefix:
        case Reason::lineStartDoesNotMatchPhysicalProfile:
        case Reason::caretOutsideVisibleCanvas:
            return true;
        case Reason::invalidSelection:
        case Reason::terminalParagraphMetricAliasUnauthorized:
        case Reason::unsupportedChromePlacementProfile:
        case Reason::unsupportedChromeInlineStyle:
        case Reason::unprovenChromePhysicalScale:
        case Reason::unsupportedChromePageGeometry:
        case Reason::currentLineReflowFailed:
        case Reason::insufficientLineWidthForColumnProof:
        case Reason::textColumnOutsidePage:
        case Reason::currentLineExceedsInlineWidth:
            return false;
        case Reason::toolbarStyleUnavailable: {
            // A font the desktop lacks, or numbers that are no sizes, stay so.
            const auto toolbarReason = toolbarStyleRead ? toolbarStyleRead->rejectionReason : std::nullopt;
            return toolbarReason != ToolbarReason::fontUnavailableToAppKit &&
                   toolbarReason != ToolbarReason::invalidToolbarNumericValue;
        }
        case Reason::toolbarStyleDoesNotMatchCaretMetrics:
            // A caret barely drawn yet may still grow to its line.
            return rejection->caretLineHeight && *rejection->caretLineHeight <= largestRetryableMismatchedCaretHeight;
        case Reason::paragraphColumnProofRejected:
            return !rejection->paragraphColumnProofRejection ||
                   corvaline::isRetryable(rejection->paragraphColumnProofRejection->reason);
        case Reason::terminalParagraphPlacementProofRejected:
            return !rejection->terminalParagraphProofRejection ||
                   corvaline::isRetryable(rejection->terminalParagraphProofRejection->reason);
    }
    return true;
}

GoogleDocsPlacementRead Reader::unavailableRead(const std::optional<GoogleDocsChromePlacementRejection>& rejection,
                                                const std::optional<GoogleDocsChromeToolbarTextStyleRead>& toolbarStyleRead) {
    const bool invalidates = GoogleDocsChromePlacementFailureClassifier::invalidatesStructuralCandidate(rejection, toolbarStyleRead);
    return isRetryable(rejection, toolbarStyleRead) ? GoogleDocsPlacementRead::retryableUnavailable(invalidates)
                                                    : GoogleDocsPlacementRead::definitiveUnavailable(invalidates);
}

GoogleDocsPlacementRead Reader::placementRead(const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange,
                                              const std::optional<std::string>& documentText,
                                              const std::optional<GoogleDocsTextRange>& documentSelectedRange,
                                              const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
                                              const AXReading<AXUIElement>& reader) const {
    const auto toolbar = GoogleDocsChromeToolbarTextStyleReader::read(candidate, reader);
    // The style as it comes: present on success and with a font the desktop lacks.
    std::optional<GoogleDocsChromePlacementRejection> rejection;
    auto extraction = GoogleDocsChromePlacementExtractor::extract(candidate, reportedSelectedRange, documentText,
                                                                  documentSelectedRange, toolbar.style,
                                                                  authorizedTerminalMarkerIdentifier, rejection, reader);
    if (extraction) return GoogleDocsPlacementRead::ready(std::move(*extraction));
    return unavailableRead(rejection, toolbar);
}

GoogleDocsPlacementRead Reader::placementRead(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                              const GoogleDocsDraftRead& draftRead, std::string_view,
                                              const AXReading<AXUIElement>& reader) const {
    if (draftRead.isAuthoritativelyEmptyDocument || draftRead.userDraft.empty()) {
        return GoogleDocsPlacementRead::retryableUnavailable(false);
    }
    const auto* proof = selection.terminalBoundaryRead.provenProof();
    const auto marker = proof ? std::optional<std::string>(proof->markerIdentifier) : std::nullopt;
    const GoogleDocsTextRange caretAtDraftEnd{static_cast<int64_t>(text::utf16Length(draftRead.userDraft)), 0};
    return placementRead(candidate, selection.reportedSelectedRange, draftRead.userDraft, caretAtDraftEnd, marker, reader);
}

namespace {

struct ChosenDocument {
    std::optional<std::string> text;
    std::optional<GoogleDocsTextRange> selectedRange;
    std::optional<std::string> marker;
};

ChosenDocument documentOf(const GoogleDocsSelectionResolution& resolution) {
    ChosenDocument chosen;
    if (const auto* proof = resolution.terminalBoundaryRead.provenProof()) chosen.marker = proof->markerIdentifier;
    if (const auto* verified = resolution.placementDocumentContext.as<GoogleDocsPlacementDocumentContext::VerifiedDocument>()) {
        chosen.text = verified->text;
        chosen.selectedRange = verified->selectedRange;
    }
    return chosen;
}

}  // namespace

std::optional<GoogleDocsPlacementExtraction> Reader::readinessPlacement(const Candidate& candidate,
                                                                        GoogleDocsTextRange reportedSelectedRange,
                                                                        const GoogleDocsSelectionResolution* selection,
                                                                        std::string_view,
                                                                        const AXReading<AXUIElement>& reader) const {
    if (!reportedSelectedRange.isCaret()) return std::nullopt;
    ChosenDocument chosen;
    const auto* verified =
        selection ? selection->placementDocumentContext.as<GoogleDocsPlacementDocumentContext::VerifiedDocument>() : nullptr;
    if (verified) {
        chosen = {verified->text, verified->selectedRange, verified->terminalMarkerIdentifier};
    } else if (selection && selection->placementDocumentContext.is<GoogleDocsPlacementDocumentContext::Unavailable>()) {
        return std::nullopt;
    } else {
        // Without verified text only the terminal paragraph's metric alias can still place.
        chosen = documentOf(selectionResolver_.resolve(candidate, {reportedSelectedRange.location, 0}, reader));
    }
    auto read = placementRead(candidate, reportedSelectedRange, chosen.text, chosen.selectedRange, chosen.marker, reader);
    if (const auto* extraction = read.extraction()) return *extraction;
    return std::nullopt;
}

std::optional<GoogleDocsPlacementExtraction> Reader::placementProof(const Candidate& candidate, int64_t caretLocation,
                                                                    std::string_view,
                                                                    const AXReading<AXUIElement>& reader) const {
    const GoogleDocsTextRange caret{caretLocation, 0};
    const auto chosen = documentOf(selectionResolver_.resolve(candidate, caret, reader));
    auto read = placementRead(candidate, caret, chosen.text, chosen.selectedRange.value_or(caret), chosen.marker, reader);
    if (const auto* extraction = read.extraction()) return *extraction;
    return std::nullopt;
}

std::optional<GoogleDocsPlacementExtraction> Reader::projectedPlacement(
    const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange, std::string_view projectedDraft,
    const std::optional<std::string>& terminalMarkerIdentifier, std::string_view, const AXReading<AXUIElement>& reader) const {
    const GoogleDocsTextRange caretAtDraftEnd{static_cast<int64_t>(text::utf16Length(projectedDraft)), 0};
    auto read = placementRead(candidate, reportedSelectedRange, std::string(projectedDraft), caretAtDraftEnd,
                              terminalMarkerIdentifier, reader);
    if (const auto* extraction = read.extraction()) return *extraction;
    return std::nullopt;
}

}  // namespace corvaline
