#pragma once

// How close two Docs placements must be. The page's caret jitters by a few points between reads
// and its rectangle grows with the font, so the caret tolerances scale with the caret's height;
// the style must agree closely. An optional present on one side only never agrees; NaN never
// passes.

#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline::GoogleDocsSuggestionPlacementCompatibility {

// Caret position within 6 points (0.35 of the taller caret above 12 points high) and size within
// 6 points (half the taller caret above 12).
bool hasCompatibleCaretGeometry(const SuggestionPlacement& a, const SuggestionPlacement& b);
// The font name (ignoring case), font size and line height agree and the carets are compatible.
bool hasCompatiblePositionAndStyle(const SuggestionPlacement& a, const SuggestionPlacement& b);
// The injection rule: the placement now (current or live) against the rendered one. Compatible
// carets, and the line lost at most the larger of 12 points and the taller caret's height of room.
bool isCompatibleForInjection(const SuggestionPlacement& placement, const SuggestionPlacement& rendered);

}  // namespace corvaline::GoogleDocsSuggestionPlacementCompatibility
