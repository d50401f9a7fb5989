#pragma once

// The Chrome host's placement reader: the toolbar's text style, then the Chrome placement
// extraction, and a failure turned into a retryable or a definitive unavailability that also
// says whether the cached editor candidate must be discovered again. Holds only its immutable
// selection resolver.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementRejection.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyle.h"
#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsPlacementRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsChromePlacementReader final : public GoogleDocsPlacementReading {
public:
    explicit GoogleDocsChromePlacementReader(GoogleDocsChromeSelectionResolver selectionResolver = {})
        : selectionResolver_(std::move(selectionResolver)) {}

    const GoogleDocsChromeSelectionResolver& selectionResolver() const { return selectionResolver_; }

    // The reading core's read: nothing is read for an empty draft; otherwise the caret is taken
    // to stand at the end of the user's draft, authorized by the marker of a proven document end.
    GoogleDocsPlacementRead placementRead(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                          const GoogleDocsDraftRead& draftRead, std::string_view surfaceID,
                                          const AXReading<AXUIElement>& reader) const override;

    // A verified document context of the given resolution is used as it is; without one, or with
    // the host default, the caret is resolved again and only a verified context of that new
    // resolution supplies text. An unavailable context places nothing.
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
    // The caret resolved afresh; its verified document, if any, and its proven marker.
    std::optional<GoogleDocsPlacementExtraction> placementProof(const Candidate& candidate, int64_t caretLocation,
                                                                std::string_view surfaceID,
                                                                const AXReading<AXUIElement>& reader) const override;

    // The placement at a reported caret, with the document text and the caret's range in it.
    GoogleDocsPlacementRead placementRead(const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange,
                                          const std::optional<std::string>& documentText,
                                          const std::optional<GoogleDocsTextRange>& documentSelectedRange,
                                          const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
                                          const AXReading<AXUIElement>& reader) const;

    // What a failed extraction gives: retryable or definitive by its reason (and, for the
    // reasons that nest one, by the nested reason), carrying the classifier's flag.
    static GoogleDocsPlacementRead unavailableRead(const std::optional<GoogleDocsChromePlacementRejection>& rejection,
                                                   const std::optional<GoogleDocsChromeToolbarTextStyleRead>& toolbarStyleRead);
    static bool isRetryable(const std::optional<GoogleDocsChromePlacementRejection>& rejection,
                            const std::optional<GoogleDocsChromeToolbarTextStyleRead>& toolbarStyleRead);

    static constexpr double largestRetryableMismatchedCaretHeight = 2;

private:
    GoogleDocsChromeSelectionResolver selectionResolver_;
};

}  // namespace corvaline
