#pragma once

// What Docs reading does in Safari: discovery in the focused window, editors re-checked as the
// "Document content" text area, every read authoritative, the Safari resolvers, and a placement
// reader whose calibrator learns font sizes from pastes. Safari's output pastes on its own, so
// the host offers no injection reads.

#include "Apps/GoogleDocs/Core/GoogleDocsBoundaryResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSafariSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariPlacementReader.h"

namespace corvaline {

class GoogleDocsSafariSurfaceHost final : public GoogleDocsSurfaceHost {
public:
    GoogleDocsBrowserKind browserKind() const override { return GoogleDocsBrowserKind::safari; }
    const GoogleDocsCandidateAccessPlanning& candidateAccess() const override { return candidateAccess_; }
    GoogleDocsSurfaceTruthMode truthMode() const override { return GoogleDocsSurfaceTruthMode::authoritativeReconciliation; }
    const GoogleDocsSelectionResolving& selectionResolver() const override { return selectionResolver_; }
    const GoogleDocsBoundaryResolving& boundaryResolver() const override { return boundaryResolver_; }
    const GoogleDocsPlacementReading& placementReader() const override { return placementReader_; }
    GoogleDocsInjectionMode injectionMode() const override { return GoogleDocsInjectionMode::unsupported; }

    // The post-paste proof teaches the calibrator through here.
    GoogleDocsSafariPlacementReader& safariPlacementReader() { return placementReader_; }

private:
    GoogleDocsCandidateAccess candidateAccess_{GoogleDocsBrowserKind::safari};
    GoogleDocsSafariSelectionResolver selectionResolver_;
    GoogleDocsBoundaryResolver boundaryResolver_{GoogleDocsBrowserKind::safari};
    GoogleDocsSafariPlacementReader placementReader_;
};

}  // namespace corvaline
