#pragma once

// The Safari host's placement reader: the caret's bounds from the caret element or else the
// selected text-marker range, the native extraction on the visible canvas, and the font size
// settled by the surface's calibrator. Owns the calibrator, and with it the per-surface sizes
// learned from the system's own pastes.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "Apps/GoogleDocs/Core/GoogleDocsPlacementRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariFontSizeCalibrator.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsSafariPlacementReader final : public GoogleDocsPlacementReading {
public:
    static constexpr float readTimeout = 0.025f;

    GoogleDocsSafariFontSizeCalibrator& fontSizeCalibrator() { return fontSizeCalibrator_; }
    const GoogleDocsSafariFontSizeCalibrator& fontSizeCalibrator() const { return fontSizeCalibrator_; }

    // Nothing is read for an empty draft; otherwise the caret is taken to stand at the end of
    // the user's draft. A caret the page does not place invalidates the cached editor.
    GoogleDocsPlacementRead placementRead(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                          const GoogleDocsDraftRead& draftRead, std::string_view surfaceID,
                                          const AXReading<AXUIElement>& reader) const override;
    // A verified document context calibrates against its text; the host default, or no
    // resolution, places before any width calibration; an unavailable context places nothing.
    std::optional<GoogleDocsPlacementExtraction> readinessPlacement(const Candidate& candidate,
                                                                    GoogleDocsTextRange reportedSelectedRange,
                                                                    const GoogleDocsSelectionResolution* selection,
                                                                    std::string_view surfaceID,
                                                                    const AXReading<AXUIElement>& reader) const override;
    std::optional<GoogleDocsPlacementExtraction> projectedPlacement(const Candidate& candidate,
                                                                    GoogleDocsTextRange reportedSelectedRange,
                                                                    std::string_view projectedDraft,
                                                                    const std::optional<std::string>& terminalMarkerIdentifier,
                                                                    std::string_view surfaceID,
                                                                    const AXReading<AXUIElement>& reader) const override;
    // Reads no document text.
    std::optional<GoogleDocsPlacementExtraction> placementProof(const Candidate& candidate, int64_t caretLocation,
                                                                std::string_view surfaceID,
                                                                const AXReading<AXUIElement>& reader) const override;

    // The first caret source whose bounds pass the caret-rectangle check, collapsed to width 0,
    // with its source text. A later source is tried only when an earlier one gave no usable
    // rectangle.
    struct CaretRect {
        SuggestionRect rect;
        std::string source;
    };
    static std::optional<CaretRect> caretRect(const Candidate& candidate, const AXReading<AXUIElement>& reader);
    // The toolbar's size: from the font-size control, or from a "fontSizeSelect" node under the
    // web area; absent when neither exists.
    static std::optional<double> toolbarFontSize(const Candidate& candidate, const AXReading<AXUIElement>& reader);

private:
    GoogleDocsPlacementExtraction settled(const GoogleDocsPlacementExtraction& extraction, const Candidate& candidate,
                                          std::string_view surfaceID, const AXReading<AXUIElement>& reader) const;
    std::optional<GoogleDocsPlacementExtraction> extraction(const Candidate& candidate, GoogleDocsTextRange selectedRange,
                                                            const std::optional<std::string>& documentText,
                                                            std::string_view surfaceID,
                                                            const AXReading<AXUIElement>& reader) const;

    GoogleDocsSafariFontSizeCalibrator fontSizeCalibrator_;
};

}  // namespace corvaline
