#pragma once

// Draws suggestions over the Messages compose field and types accepted text into it, on the
// native executor template.

#include "SurfaceAdapters/Common/Output/NativeMacOutputExecutorTemplate.h"
#include "SurfaceAdapters/Messages/NativeMac/Extraction/MessagesNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesGhostTextOverlay.h"

#include <memory>

namespace corvaline {

class MessagesNativeMacOutputExecutor final
    : public NativeMacOutputExecutorTemplate<MessagesNativeMacOutputExecutor, MessagesNativeMacSurfaceAdapter,
                                             MessagesGhostTextDisplaying,
                                             MessagesNativeMacInjectionTarget> {
public:
    using NativeMacOutputExecutorTemplate::make;

    // The runtime's form: the Messages overlay, the default render surface provider and the
    // standard injection target provider.
    static std::shared_ptr<MessagesNativeMacOutputExecutor> make(MessagesNativeMacSurfaceAdapter surfaceAdapter,
                                                                 std::shared_ptr<const NativeTextInjecting> textInjector,
                                                                 RootProvider rootProvider);

    // The compose field found again, its facts read without the transcript, and their state.
    static InjectionTargetProvider standardInjectionTargetProvider(MessagesNativeMacSurfaceAdapter surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    MessagesNativeMacOutputExecutor() = default;
};

}  // namespace corvaline
