#pragma once

// Draws suggestions over the WhatsApp composer and types accepted text into it, on the native
// executor template. Renders read the composer without the message table, so a render never
// waits for the conversation.

#include "Apps/WhatsApp/Extraction/WhatsAppNativeMacSurfaceAdapter.h"
#include "Apps/WhatsApp/Output/WhatsAppGhostTextOverlay.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include <memory>

namespace corvaline {

class WhatsAppNativeMacOutputExecutor final
    : public NativeMacOutputExecutorTemplate<WhatsAppNativeMacOutputExecutor, WhatsAppNativeMacSurfaceAdapter,
                                             WhatsAppGhostTextDisplaying, WhatsAppNativeMacInjectionTarget> {
public:
    // Its injection target is the adapter's.
    using StandardOverlay = WhatsAppGhostTextOverlay;

private:
    friend NativeMacOutputExecutorTemplate;
    WhatsAppNativeMacOutputExecutor() = default;
};

// Compiled once, in the executor's source.
extern template class NativeMacOutputExecutorTemplate<WhatsAppNativeMacOutputExecutor, WhatsAppNativeMacSurfaceAdapter,
                                                      WhatsAppGhostTextDisplaying, WhatsAppNativeMacInjectionTarget>;

}  // namespace corvaline
