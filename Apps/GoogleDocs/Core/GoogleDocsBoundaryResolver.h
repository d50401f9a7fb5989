#pragma once

// The boundary a caret stands at, per browser. Chrome decides from the text, and where the text
// does not end at the caret, from where the next visible character is drawn: a caret at the end
// of a visual line is not at the document's end. Safari decides from the text alone: a caret
// followed only by invisible characters of a text area's value stands at the document's end; it
// never reads the page.

#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolution.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"

namespace corvaline {

class GoogleDocsBoundaryResolver final : public GoogleDocsBoundaryResolving {
public:
    explicit GoogleDocsBoundaryResolver(GoogleDocsBrowserKind browser) : browser_(browser) {}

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

private:
    // The rule of both boundary reads: the raw text, where it came from, whether the journal may
    // stand in for a missing text, and the placement read for the caret.
    GoogleDocsBoundaryResolution resolve(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                         std::string_view rawAXDocumentText, GoogleDocsDocumentTextSource documentTextSource,
                                         bool allowsMissingDocumentText, const std::optional<SuggestionPlacement>& placement,
                                         const AXReading<AXUIElement>& reader) const;

    GoogleDocsBrowserKind browser_;
};

}  // namespace corvaline
