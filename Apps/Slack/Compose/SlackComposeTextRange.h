#pragma once

#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

namespace corvaline {

// The composer's "AXSelectedTextRange", in UTF-16 units of the draft.
using SlackComposeTextRange = SurfaceTextRange;

}  // namespace corvaline
