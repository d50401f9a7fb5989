#pragma once

// What Docs reading does in Chrome: discovery along the focused element's ancestry, editors
// re-checked by their DOM identifiers, reads projected from the typing journal while it holds a
// proven selection, the Chrome resolvers and placement reader, and typed injection.

#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementReader.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"

namespace corvaline {

class GoogleDocsChromeSurfaceHost final : public GoogleDocsSurfaceHost {
public:
    GoogleDocsBrowserKind browserKind() const override { return GoogleDocsBrowserKind::chrome; }
    const GoogleDocsCandidateAccessPlanning& candidateAccess() const override { return candidateAccess_; }
    GoogleDocsSurfaceTruthMode truthMode() const override { return GoogleDocsSurfaceTruthMode::selectionAnchoredProjection; }
    const GoogleDocsSelectionResolving& selectionResolver() const override { return selectionResolver_; }
    const GoogleDocsBoundaryResolving& boundaryResolver() const override { return boundaryResolver_; }
    const GoogleDocsPlacementReading& placementReader() const override { return placementReader_; }
    GoogleDocsInjectionMode injectionMode() const override { return GoogleDocsInjectionMode::exactHostProjection; }

private:
    GoogleDocsCandidateAccess candidateAccess_{GoogleDocsBrowserKind::chrome};
    GoogleDocsChromeSelectionResolver selectionResolver_;
    GoogleDocsBoundaryResolver boundaryResolver_{GoogleDocsBrowserKind::chrome};
    GoogleDocsChromePlacementReader placementReader_;
};

}  // namespace corvaline
