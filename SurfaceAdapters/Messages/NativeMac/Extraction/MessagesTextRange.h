#pragma once

#include "SurfaceAdapters/Common/Candidates/SurfaceTextRange.h"

namespace corvaline {

// The selection as UTF-16 offsets into the draft.
using MessagesTextRange = SurfaceTextRange;

}  // namespace corvaline
