#pragma once

#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// Tolerant comparisons of two placements: reads of another app's field jitter
// (a caret moved by a fraction of a point, a font size of 12.999), and these
// rules tell that noise from a real move. In every rule the first placement is
// the one observed now and the second the reference it is checked against (the
// placement the suggestion was fitted to or rendered at). Every tolerance is an
// at-most test; NaN never passes; an optional value present on one side only
// never agrees; font names compare ignoring letter case. A required width is
// usable when finite and not negative.

// Whether a new proof still describes the active suggestion's placement.
namespace SuggestionPlacementCompatibility {
bool isCompatible(const SuggestionPlacement& current, const SuggestionPlacement& reference);
}

// Whether a plan may be drawn at the current placement.
namespace SuggestionRenderPlacementCompatibility {
bool isCompatible(const SuggestionPlacement& current, const SuggestionPlacement& fitted);
// As above, but the width test also passes when the current line still has room
// for the suggestion itself.
bool isCompatible(const SuggestionPlacement& current, const SuggestionPlacement& fitted, double requiredInlineWidth);
// The current line is not narrower than the fitted one and the font not larger.
bool preservesFittedCapacity(const SuggestionPlacement& current, const SuggestionPlacement& fitted);
}  // namespace SuggestionRenderPlacementCompatibility

// Whether a rendered suggestion survives a new proof; tight, with no scale-based tolerance.
namespace SuggestionRenderedPlacementPreservationCompatibility {
bool isCompatible(const SuggestionPlacement& current, const SuggestionPlacement& rendered, double requiredInlineWidth);
}

// The default placement test of an injection.
namespace SuggestionInjectionPlacementCompatibility {
bool isCompatible(const SuggestionPlacement& current, const SuggestionPlacement& rendered);
}

}  // namespace corvaline
