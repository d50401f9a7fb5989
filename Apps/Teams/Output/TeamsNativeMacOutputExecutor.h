#pragma once

// Draws suggestions over the Teams composer and types accepted text into it, on the native
// executor template. It reads through the adapter the runtime reads through, so its reads take
// part in the same composer lease.

#include "Apps/Teams/Extraction/TeamsNativeMacSurfaceAdapter.h"
#include "Apps/Teams/Output/TeamsGhostTextOverlay.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <memory>

namespace corvaline {

// What the executor types into.
using TeamsNativeMacInjectionTarget = SurfaceInjectionTarget;

class TeamsNativeMacOutputExecutor final
    : public NativeMacOutputExecutorTemplate<TeamsNativeMacOutputExecutor, TeamsNativeMacSurfaceAdapter,
                                             TeamsGhostTextDisplaying, TeamsNativeMacInjectionTarget> {
public:
    using StandardOverlay = TeamsGhostTextOverlay;

    // The leased composer read without the chat pane, under the surface rule of every Teams
    // read (a quoted-reply prefix allows the caret a few units before the draft's end).
    static InjectionTargetProvider standardInjectionTargetProvider(TeamsNativeMacSurfaceAdapter surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    TeamsNativeMacOutputExecutor() = default;
};

// Compiled once, in the executor's source.
extern template class NativeMacOutputExecutorTemplate<TeamsNativeMacOutputExecutor, TeamsNativeMacSurfaceAdapter,
                                                      TeamsGhostTextDisplaying, TeamsNativeMacInjectionTarget>;

}  // namespace corvaline
