#pragma once

// Draws suggestions over the WhatsApp composer and types accepted text into it, on the native
// executor template. Renders read the composer without the message table, so a render never
// waits for the conversation.

#include "SurfaceAdapters/Common/Output/NativeMacOutputExecutorTemplate.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Extraction/WhatsAppNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppGhostTextOverlay.h"

#include <memory>

namespace corvaline {

class WhatsAppNativeMacOutputExecutor final
    : public NativeMacOutputExecutorTemplate<WhatsAppNativeMacOutputExecutor, WhatsAppNativeMacSurfaceAdapter,
                                             WhatsAppGhostTextDisplaying, WhatsAppNativeMacInjectionTarget> {
public:
    using NativeMacOutputExecutorTemplate::make;

    // The runtime's form: the WhatsApp overlay, the adapter's surface-only state read for
    // renders and its injection target.
    static std::shared_ptr<WhatsAppNativeMacOutputExecutor> make(
        WhatsAppNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
        RootProvider rootProvider);

    static InjectionTargetProvider standardInjectionTargetProvider(WhatsAppNativeMacSurfaceAdapter surfaceAdapter);

private:
    friend NativeMacOutputExecutorTemplate;
    WhatsAppNativeMacOutputExecutor() = default;
};

}  // namespace corvaline
