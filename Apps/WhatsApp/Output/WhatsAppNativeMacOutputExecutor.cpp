#include "Apps/WhatsApp/Output/WhatsAppNativeMacOutputExecutor.h"

namespace corvaline {

template class NativeMacOutputExecutorTemplate<WhatsAppNativeMacOutputExecutor, WhatsAppNativeMacSurfaceAdapter,
                                               WhatsAppGhostTextDisplaying, WhatsAppNativeMacInjectionTarget>;

}  // namespace corvaline
