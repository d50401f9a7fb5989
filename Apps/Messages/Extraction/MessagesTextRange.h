#pragma once

#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

namespace corvaline {

// The selection as UTF-16 offsets into the draft.
using MessagesTextRange = SurfaceTextRange;

}  // namespace corvaline
