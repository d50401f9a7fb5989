#include "Apps/Claude/Output/ClaudeNativeMacOutputExecutor.h"

namespace corvaline {

template class CaretMovingOutputExecutorTemplate<ClaudeNativeMacOutputExecutor, ClaudeNativeMacSurfaceAdapter,
                                                 ClaudeGhostTextDisplaying, ClaudeNativeMacInjectionTarget,
                                                 ClaudeCaretPositioning>;
template class NativeMacOutputExecutorTemplate<ClaudeNativeMacOutputExecutor, ClaudeNativeMacSurfaceAdapter,
                                               ClaudeGhostTextDisplaying, ClaudeNativeMacInjectionTarget>;

}  // namespace corvaline
