#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SuggestionHandoff/SuggestionAcceptanceToken.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline::testing_fixtures {

// A caret on a 13-point line of height 16 (compatibility scale 16).
inline SuggestionPlacement basePlacement() {
    return SuggestionPlacement{
        .composeFrame = {.x = 100, .y = 400, .width = 600, .height = 80},
        .caretRect = {.x = 240, .y = 420, .width = 2, .height = 16},
        .remainingInlineWidth = 300,
        .lineHeight = 16,
        .fontName = "Inter",
        .fontSize = 13,
    };
}

inline SuggestionSurfaceState liveSurface(std::string draft, std::optional<SuggestionPlacement> placement = basePlacement(),
                                          uint64_t revision = 7) {
    return SuggestionSurfaceState{
        .surfaceID = "slack:3f2a",
        .revisionId = revision,
        .surroundingContextObservationRevision = std::nullopt,
        .draft = std::move(draft),
        .placementReadiness = SuggestionPlacementReadiness::forPlacement(std::move(placement)),
        .canInject = true,
        .proofKind = SuggestionSurfaceProofKind::live,
        .projectionBaseDraft = std::nullopt,
    };
}

inline SuggestionSurfaceState projectedSurface(std::string draft, std::optional<std::string> baseDraft,
                                               SuggestionPlacement placement) {
    SuggestionSurfaceState surface = liveSurface(std::move(draft), std::move(placement), 8);
    surface.proofKind = SuggestionSurfaceProofKind::projected;
    surface.projectionBaseDraft = std::move(baseDraft);
    return surface;
}

inline SuggestionAcceptanceToken token(uint64_t displayID, int64_t unit, std::string text,
                                       std::string surfaceID = "slack:3f2a", uint64_t revision = 7) {
    return *SuggestionAcceptanceToken::make(displayID, std::move(surfaceID), revision, unit, std::move(text));
}

inline SuggestionAcceptanceCaptureContract capture(
    SuggestionAcceptanceToken token,
    SuggestionAcceptanceDispatchReadiness readiness = SuggestionAcceptanceDispatchReadiness::ready) {
    return SuggestionAcceptanceCaptureContract{.token = std::move(token), .dispatchReadiness = readiness};
}

// "Thanks for the upd" continued by "ate so much", accepted in two units.
inline SuggestionDisplayPlan plan(
    SuggestionAcceptanceDispatchReadiness readiness = SuggestionAcceptanceDispatchReadiness::ready) {
    return *SuggestionDisplayPlan::make(3, "slack:3f2a", 7, "Thanks for the upd", "ate so much", {"ate ", "so much"}, 80,
                                        capture(token(3, 1, "ate "), readiness));
}

}  // namespace corvaline::testing_fixtures
