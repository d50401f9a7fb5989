#pragma once

// The overlay both Docs executors draw through. Its four operations are the native overlay's:
// show and hide, and their prepared forms, whose defaults run show() or hide() while the overlay
// lives (a show prepared on a released overlay answers false). Main thread only.

#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"

namespace corvaline {

class GoogleDocsGhostTextDisplaying : public NativeMacGhostTextDisplaying {};

}  // namespace corvaline
