#pragma once

// Draws suggestions over the Messages compose field and types accepted text into it, on the
// native executor template.

#include "Apps/Messages/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "Apps/Messages/Output/MessagesGhostTextOverlay.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <memory>

namespace corvaline {

class MessagesNativeMacOutputExecutor final
    : public NativeMacOutputExecutorTemplate<MessagesNativeMacOutputExecutor, MessagesNativeMacSurfaceAdapter,
                                             MessagesGhostTextDisplaying,
                                             MessagesNativeMacInjectionTarget> {
public:
    using StandardOverlay = MessagesGhostTextOverlay;

    // The compose field found again, its facts read without the transcript, and their state.
    static InjectionTargetProvider standardInjectionTargetProvider(MessagesNativeMacSurfaceAdapter surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    MessagesNativeMacOutputExecutor() = default;
};

// Compiled once, in the executor's source.
extern template class NativeMacOutputExecutorTemplate<MessagesNativeMacOutputExecutor, MessagesNativeMacSurfaceAdapter,
                                                      MessagesGhostTextDisplaying, MessagesNativeMacInjectionTarget>;

}  // namespace corvaline
