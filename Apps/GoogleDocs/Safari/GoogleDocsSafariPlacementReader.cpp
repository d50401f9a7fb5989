#include "Apps/GoogleDocs/Safari/GoogleDocsSafariPlacementReader.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftRead.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariToolbarFontSizeReader.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

using Reader = GoogleDocsSafariPlacementReader;
using Native = GoogleDocsNativePlacementExtractor;
using NativeReason = GoogleDocsNativePlacementRejectionReason;

std::optional<Reader::CaretRect> Reader::caretRect(const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    const auto accepted = [&](const std::optional<ax::Rect>& bounds, std::string_view source) -> std::optional<CaretRect> {
        if (!bounds) return std::nullopt;
        const SuggestionRect rect = suggestionRect(*bounds);
        if (Native::caretRectRejectionReason(rect, candidate.composeFrame)) return std::nullopt;
        return CaretRect{.rect = {.x = rect.minX(), .y = rect.minY(), .width = 0, .height = rect.height},
                         .source = std::string(source)};
    };
    if (candidate.caretElement) {
        if (auto caret = accepted(reader.frame(*candidate.caretElement, readTimeout), "kixCurrentUserCursorCaret")) {
            return caret;
        }
    }
    return accepted(reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout), "selectedTextMarkerRange");
}

std::optional<double> Reader::toolbarFontSize(const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    auto control = candidate.fontSizeElement;
    if (!control) {
        int visited = 0;
        bool complete = true;
        control = GoogleDocsFocusedEditableFinder::findByDOMIdentifier(
            "fontSizeSelect", candidate.webArea, reader, GoogleDocsFocusedEditableFinder::currentTaskCancellation(), 0,
            visited, complete);
    }
    if (!control) return std::nullopt;
    return GoogleDocsSafariToolbarFontSizeReader::fontSize(*control, reader, 0);
}

GoogleDocsPlacementExtraction Reader::settled(const GoogleDocsPlacementExtraction& extraction, const Candidate& candidate,
                                              std::string_view surfaceID, const AXReading<AXUIElement>& reader) const {
    return fontSizeCalibrator_.resolve(extraction, surfaceID, toolbarFontSize(candidate, reader));
}

std::optional<GoogleDocsPlacementExtraction> Reader::extraction(const Candidate& candidate,
                                                                GoogleDocsTextRange selectedRange,
                                                                const std::optional<std::string>& documentText,
                                                                std::string_view surfaceID,
                                                                const AXReading<AXUIElement>& reader) const {
    const auto caret = caretRect(candidate, reader);
    if (!caret) return std::nullopt;
    std::optional<GoogleDocsNativePlacementRejection> rejection;
    const auto built = Native::buildExtraction(caret->rect, candidate, selectedRange, documentText, rejection, reader,
                                               caret->source);
    if (!built) return std::nullopt;
    return settled(*built, candidate, surfaceID, reader);
}

GoogleDocsPlacementRead Reader::placementRead(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                              const GoogleDocsDraftRead& draftRead, std::string_view surfaceID,
                                              const AXReading<AXUIElement>& reader) const {
    if (draftRead.isAuthoritativelyEmptyDocument || draftRead.userDraft.empty()) {
        return GoogleDocsPlacementRead::retryableUnavailable(false);
    }
    std::optional<NativeReason> reason;
    if (!selection.reportedSelectedRange.isCaret()) {
        reason = NativeReason::invalidSelection;
    } else if (const auto caret = caretRect(candidate, reader)) {
        const GoogleDocsTextRange caretAtDraftEnd{static_cast<int64_t>(text::utf16Length(draftRead.userDraft)), 0};
        std::optional<GoogleDocsNativePlacementRejection> rejection;
        if (const auto built = Native::buildExtraction(caret->rect, candidate, caretAtDraftEnd, draftRead.userDraft,
                                                       rejection, reader, caret->source)) {
            return GoogleDocsPlacementRead::ready(settled(*built, candidate, surfaceID, reader));
        }
        if (rejection) reason = rejection->reason;
    } else {
        reason = NativeReason::missingCaretGeometry;
    }
    // A caret the page does not place where the cached editor says it should be.
    const bool invalidates = reason == NativeReason::missingCaretGeometry ||
                             reason == NativeReason::caretOutsideComposeFrame ||
                             reason == NativeReason::caretOutsideVisibleCanvas;
    return GoogleDocsPlacementRead::retryableUnavailable(invalidates);
}

std::optional<GoogleDocsPlacementExtraction> Reader::readinessPlacement(const Candidate& candidate,
                                                                        GoogleDocsTextRange reportedSelectedRange,
                                                                        const GoogleDocsSelectionResolution* selection,
                                                                        std::string_view surfaceID,
                                                                        const AXReading<AXUIElement>& reader) const {
    if (!reportedSelectedRange.isCaret()) return std::nullopt;
    if (selection) {
        const auto& context = selection->placementDocumentContext;
        if (context.is<GoogleDocsPlacementDocumentContext::Unavailable>()) return std::nullopt;
        if (const auto* verified = context.as<GoogleDocsPlacementDocumentContext::VerifiedDocument>()) {
            return extraction(candidate, verified->selectedRange, verified->text, surfaceID, reader);
        }
    }
    return extraction(candidate, reportedSelectedRange, std::nullopt, surfaceID, reader);
}

std::optional<GoogleDocsPlacementExtraction> Reader::placementProof(const Candidate& candidate, int64_t caretLocation,
                                                                    std::string_view surfaceID,
                                                                    const AXReading<AXUIElement>& reader) const {
    return extraction(candidate, {caretLocation, 0}, std::nullopt, surfaceID, reader);
}

std::optional<GoogleDocsPlacementExtraction> Reader::projectedPlacement(
    const Candidate& candidate, GoogleDocsTextRange, std::string_view projectedDraft, const std::optional<std::string>&,
    std::string_view surfaceID, const AXReading<AXUIElement>& reader) const {
    const GoogleDocsTextRange caretAtDraftEnd{static_cast<int64_t>(text::utf16Length(projectedDraft)), 0};
    return extraction(candidate, caretAtDraftEnd, std::string(projectedDraft), surfaceID, reader);
}

}  // namespace corvaline
