#pragma once

#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>

namespace corvaline::testing {

inline constexpr std::string_view proofSurfaceID = "googleDocs.chrome:1AbC_dEf-123:t.0:100x150x816x1056";

// Arial 11 on a Docs line at y 300: the caret's left edge at `caretX`, 15 points high.
inline SuggestionPlacement docsPlacement(double caretX = 400, double remainingInlineWidth = 200) {
    return SuggestionPlacement{.composeFrame = {.x = 100, .y = 150, .width = 816, .height = 1056},
                               .caretRect = {.x = caretX, .y = 300, .width = 1, .height = 15},
                               .remainingInlineWidth = remainingInlineWidth,
                               .lineHeight = 20,
                               .fontName = "Arial",
                               .fontSize = 11};
}

inline SuggestionSurfaceState docsState(std::string draft,
                                        std::optional<SuggestionPlacement> placement = docsPlacement()) {
    SuggestionSurfaceState state;
    state.surfaceID = std::string(proofSurfaceID);
    state.revisionId = 4;
    state.draft = std::move(draft);
    state.placementReadiness = SuggestionPlacementReadiness::forPlacement(std::move(placement));
    state.canInject = true;
    return state;
}

inline SuggestionSurfaceState projectedDocsState(std::string draft, std::string base,
                                                 std::optional<SuggestionPlacement> placement = docsPlacement()) {
    auto state = docsState(std::move(draft), std::move(placement));
    state.proofKind = SuggestionSurfaceProofKind::projected;
    state.projectionBaseDraft = std::move(base);
    return state;
}

}  // namespace corvaline::testing
