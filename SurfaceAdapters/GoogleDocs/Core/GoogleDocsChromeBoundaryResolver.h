#pragma once

// Chrome decides a boundary from the text, and where the text does not end at the caret, from
// where the next visible character is drawn: a caret at the end of a visual line is not at the
// document's end.

#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceHost.h"

namespace corvaline {

class GoogleDocsChromeBoundaryResolver final : public GoogleDocsBoundaryResolving {
public:
    GoogleDocsBoundaryResolution boundaryResolution(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                                    const GoogleDocsDraftRead& draftRead,
                                                    const GoogleDocsPlacementRead& placementRead,
                                                    const AXReading<AXUIElement>& reader) const override;
    GoogleDocsBoundaryResolution readinessBoundaryResolution(const Candidate& candidate,
                                                             const GoogleDocsSelectionResolution& selection,
                                                             const GoogleDocsReadableDocumentText& readableText,
                                                             const std::optional<SuggestionPlacement>& placement,
                                                             const AXReading<AXUIElement>& reader) const override;
    bool acceptsTerminalBoundary(const Candidate& candidate, std::string_view rawAXDocumentText,
                                 int64_t rawSemanticEndUTF16Location,
                                 const std::optional<std::string>& terminalMarkerIdentifier,
                                 const std::optional<SuggestionPlacement>& placement,
                                 const AXReading<AXUIElement>& reader) const override;

    // The rule of both boundary reads: the raw text, where it came from, whether the journal may
    // stand in for a missing text, and the placement read for the caret.
    static GoogleDocsBoundaryResolution resolve(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                                std::string_view rawAXDocumentText,
                                                GoogleDocsDocumentTextSource documentTextSource,
                                                bool allowsMissingDocumentText,
                                                const std::optional<SuggestionPlacement>& placement,
                                                const AXReading<AXUIElement>& reader);
};

}  // namespace corvaline
