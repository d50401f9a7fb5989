#pragma once

// Docs reading is written once, against a host that fixes what differs between the browsers.
// A host is immutable after construction and exposes four role objects; the reading core and
// every later read go through these operations.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "Apps/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHostPolicies.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// Records of the reads that use the roles.
struct GoogleDocsSelectionResolution;
struct GoogleDocsDraftRead;
struct GoogleDocsReadableDocumentText;
struct GoogleDocsPlacementRead;
struct GoogleDocsBoundaryResolution;

// How a host's reads obtain their editor candidate.
class GoogleDocsCandidateAccessPlanning {
public:
    virtual ~GoogleDocsCandidateAccessPlanning() = default;

    virtual GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy() const = 0;
    virtual GoogleDocsCandidateCacheMode cacheMode() const = 0;
    virtual GoogleDocsCachedCandidateValidation cachedCandidateValidation() const = 0;
    // Whether the read uses the cached candidate, the cache then a fresh discovery, or only a
    // fresh discovery, given the journal snapshot it was handed.
    virtual GoogleDocsCandidateAccessRoute candidateAccessRoute(GoogleDocsCandidateAccessRead read,
                                                                const GoogleDocsScopedInputBuffer& inputBuffer) const = 0;
};

// Chrome: a journal that continues typing, or asks for cached structure only, never searches
// the tree. Safari: always falls back to discovery.
class GoogleDocsCandidateAccess final : public GoogleDocsCandidateAccessPlanning {
public:
    explicit GoogleDocsCandidateAccess(GoogleDocsBrowserKind browser) : browser_(browser) {}

    GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy() const override;
    GoogleDocsCandidateCacheMode cacheMode() const override { return GoogleDocsCandidateCacheMode::reusable; }
    GoogleDocsCachedCandidateValidation cachedCandidateValidation() const override;
    GoogleDocsCandidateAccessRoute candidateAccessRoute(GoogleDocsCandidateAccessRead read,
                                                        const GoogleDocsScopedInputBuffer& inputBuffer) const override;

private:
    GoogleDocsBrowserKind browser_;
};

class GoogleDocsSelectionResolving {
public:
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;
    virtual ~GoogleDocsSelectionResolving() = default;

    // The reported caret resolved against the document's trailing marker.
    virtual GoogleDocsSelectionResolution resolve(const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange,
                                                  const AXReading<AXUIElement>& reader) const = 0;

protected:
    // The document's raw text, read directly, for a reported caret; nothing, with the refusal
    // recorded in the resolution, for a range that is no caret or a text that cannot be read.
    static std::optional<std::string> caretDocumentText(GoogleDocsSelectionResolution& resolution,
                                                        const Candidate& candidate, const AXReading<AXUIElement>& reader);
};

// Decides the compose boundary kind of the caret.
class GoogleDocsBoundaryResolving {
public:
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;
    virtual ~GoogleDocsBoundaryResolving() = default;

    // The facts read: the draft read's raw text and the semantic range of the selection.
    virtual GoogleDocsBoundaryResolution boundaryResolution(const Candidate& candidate,
                                                            const GoogleDocsSelectionResolution& selection,
                                                            const GoogleDocsDraftRead& draftRead,
                                                            const GoogleDocsPlacementRead& placementRead,
                                                            const AXReading<AXUIElement>& reader) const = 0;
    // The readiness read: the readable document text stands for the draft's raw text.
    virtual GoogleDocsBoundaryResolution readinessBoundaryResolution(
        const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
        const GoogleDocsReadableDocumentText& readableText, const std::optional<SuggestionPlacement>& placement,
        const AXReading<AXUIElement>& reader) const = 0;
    // The projected reads: whether a caret at the raw semantic end may be served.
    virtual bool acceptsTerminalBoundary(const Candidate& candidate, std::string_view rawAXDocumentText,
                                         int64_t rawSemanticEndUTF16Location,
                                         const std::optional<std::string>& terminalMarkerIdentifier,
                                         const std::optional<SuggestionPlacement>& placement,
                                         const AXReading<AXUIElement>& reader) const = 0;
};

class GoogleDocsPlacementReading {
public:
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;
    virtual ~GoogleDocsPlacementReading() = default;

    // The caret placement for the end of the draft read.
    virtual GoogleDocsPlacementRead placementRead(const Candidate& candidate, const GoogleDocsSelectionResolution& selection,
                                                  const GoogleDocsDraftRead& draftRead, std::string_view surfaceID,
                                                  const AXReading<AXUIElement>& reader) const = 0;
    // The readiness report's placement at a reported caret, with the reading core's resolution
    // of it when it has one. Nothing for a range that is not a caret.
    virtual std::optional<GoogleDocsPlacementExtraction> readinessPlacement(
        const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange,
        const GoogleDocsSelectionResolution* selection, std::string_view surfaceID,
        const AXReading<AXUIElement>& reader) const = 0;
    // The placement at the end of the journal's projected draft, authorized by the marker the
    // journal's projection proof carries.
    virtual std::optional<GoogleDocsPlacementExtraction> projectedPlacement(
        const Candidate& candidate, GoogleDocsTextRange reportedSelectedRange, std::string_view projectedDraft,
        const std::optional<std::string>& terminalMarkerIdentifier, std::string_view surfaceID,
        const AXReading<AXUIElement>& reader) const = 0;
    // The placement of a caret at a location of at least 0, without the draft.
    virtual std::optional<GoogleDocsPlacementExtraction> placementProof(const Candidate& candidate, int64_t caretLocation,
                                                                        std::string_view surfaceID,
                                                                        const AXReading<AXUIElement>& reader) const = 0;
};

class GoogleDocsSurfaceHost {
public:
    virtual ~GoogleDocsSurfaceHost() = default;

    virtual GoogleDocsBrowserKind browserKind() const = 0;
    virtual const GoogleDocsCandidateAccessPlanning& candidateAccess() const = 0;
    virtual GoogleDocsSurfaceTruthMode truthMode() const = 0;
    virtual const GoogleDocsSelectionResolving& selectionResolver() const = 0;
    virtual const GoogleDocsBoundaryResolving& boundaryResolver() const = 0;
    virtual const GoogleDocsPlacementReading& placementReader() const = 0;
    virtual GoogleDocsInjectionMode injectionMode() const = 0;
};

}  // namespace corvaline
