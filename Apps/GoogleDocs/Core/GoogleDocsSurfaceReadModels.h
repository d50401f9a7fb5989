#pragma once

// The results the Docs reads hand to the runtime and to the output side. Texts compare as
// ordinary strings (canonical equivalence), except the drafts inside the surface states, which
// SuggestionSurfaceState compares as bytes.

#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionProjectionAnchor.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"

#include <optional>
#include <string>

namespace corvaline {

// How the draft of one read was proven: what the draft journal reconciles against.
struct GoogleDocsDraftObservation {
    GoogleDocsDraftSource draftSource = GoogleDocsDraftSource::verifiedAXDocumentText;
    std::optional<GoogleDocsSelectionProjectionAnchor> selectionProjectionAnchor;
    bool operator==(const GoogleDocsDraftObservation&) const = default;
};

struct GoogleDocsSurfaceContractsRead {
    SurfaceContracts<GoogleDocsSurfaceProductContract> contracts;
    GoogleDocsDraftObservation observation;
    bool operator==(const GoogleDocsSurfaceContractsRead&) const = default;
};

struct GoogleDocsSuggestionSurfaceRead {
    SuggestionSurfaceState surface;
    GoogleDocsDraftObservation observation;

    static GoogleDocsSuggestionSurfaceRead make(SuggestionSurfaceState surface, GoogleDocsDraftSource draftSource,
                                                std::optional<GoogleDocsSelectionProjectionAnchor> selectionProjectionAnchor);
    GoogleDocsDraftSource draftSource() const { return observation.draftSource; }
    bool operator==(const GoogleDocsSuggestionSurfaceRead&) const = default;
};

// A caret placement proven for one surface. No placement is no proof.
struct GoogleDocsPlacementProof {
    std::string surfaceID;
    SuggestionPlacement placement;
    bool operator==(const GoogleDocsPlacementProof& other) const;
};

// One read flattened into plain values. Nothing in the system builds it.
struct GoogleDocsSurfaceValidationSnapshot {
    GoogleDocsSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::string role;
    std::string domIdentifier;
    std::string description;
    std::string windowTitle;
    std::string webAreaTitle;
    GoogleDocsAccessibilityProof accessibilityProof;
    std::string rawAXDocumentText;
    std::string inputBuffer;
    std::string placementSource;
    std::string placementFontSizeSource;
    bool operator==(const GoogleDocsSurfaceValidationSnapshot& other) const;
};

// One visual line-boundary decision flattened into plain values. Nothing in the system builds it.
struct GoogleDocsVisualBoundaryValidationSnapshot {
    std::string resolvedBoundaryKind;
    std::optional<std::string> boundaryKind;
    std::string reason;
    std::optional<std::string> nextTextBoundsSource;
    std::optional<SuggestionRect> nextTextRect;
    std::optional<double> verticalDelta;
    std::optional<double> horizontalDelta;
    bool operator==(const GoogleDocsVisualBoundaryValidationSnapshot& other) const;
};

}  // namespace corvaline
