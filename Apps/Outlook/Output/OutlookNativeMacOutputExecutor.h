#pragma once

// Draws suggestions over the Outlook message body and types accepted text into it, on the native
// executor template. Renders and injections read the body in the surface-prefix scope only.

#include "Apps/Outlook/Extraction/OutlookNativeMacSurfaceAdapter.h"
#include "Apps/Outlook/Output/OutlookGhostTextOverlay.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <memory>

namespace corvaline {

class OutlookNativeMacOutputExecutor final
    : public NativeMacOutputExecutorTemplate<OutlookNativeMacOutputExecutor, OutlookNativeMacSurfaceAdapter,
                                             OutlookGhostTextDisplaying, OutlookNativeMacInjectionTarget> {
public:
    using StandardOverlay = OutlookGhostTextOverlay;

    // The body found again, its surface-prefix facts and their state: a body that lost focus,
    // or whose draft is no longer proven, is no target.
    static InjectionTargetProvider standardInjectionTargetProvider(OutlookNativeMacSurfaceAdapter surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    OutlookNativeMacOutputExecutor() = default;
};

// Compiled once, in the executor's source.
extern template class NativeMacOutputExecutorTemplate<OutlookNativeMacOutputExecutor, OutlookNativeMacSurfaceAdapter,
                                                      OutlookGhostTextDisplaying, OutlookNativeMacInjectionTarget>;

}  // namespace corvaline
