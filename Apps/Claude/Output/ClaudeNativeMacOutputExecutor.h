#pragma once

// Draws suggestions at the caret of the Claude desktop composer and types accepted text into
// it, on the caret-moving native executor template with ChatGPT's caret rule. A render that
// cannot read the composer at all (no application root, no surface) is rejected as an unread
// surface rather than handed to the proof rule.

#include "Apps/Claude/Extraction/ClaudeNativeMacSurfaceAdapter.h"
#include "Apps/Claude/Output/ClaudeGhostTextOverlay.h"
#include "SurfaceAdapters/Output/CaretMovingOutputExecutorTemplate.h"

#include <memory>
#include <optional>

namespace corvaline {

class ClaudeNativeMacOutputExecutor final
    : public CaretMovingOutputExecutorTemplate<ClaudeNativeMacOutputExecutor, ClaudeNativeMacSurfaceAdapter,
                                               ClaudeGhostTextDisplaying, ClaudeNativeMacInjectionTarget,
                                               ClaudeCaretPositioning> {
public:
    // Its injection target is the adapter's: the composer read again without transcript.
    using StandardOverlay = ClaudeGhostTextOverlay;
    using StandardCaretPositioner = ClaudeNativeMacCaretPositioner;

    static std::optional<SuggestionRenderRejectionReason> missingRenderSurfaceRejection() {
        return SuggestionRenderRejectionReason::surfaceReadMissing();
    }

private:
    friend NativeMacOutputExecutorTemplate;
    ClaudeNativeMacOutputExecutor() = default;
};

// Compiled once, in the executor's source.
extern template class CaretMovingOutputExecutorTemplate<ClaudeNativeMacOutputExecutor, ClaudeNativeMacSurfaceAdapter,
                                                        ClaudeGhostTextDisplaying, ClaudeNativeMacInjectionTarget,
                                                        ClaudeCaretPositioning>;
extern template class NativeMacOutputExecutorTemplate<ClaudeNativeMacOutputExecutor, ClaudeNativeMacSurfaceAdapter,
                                                      ClaudeGhostTextDisplaying, ClaudeNativeMacInjectionTarget>;

}  // namespace corvaline
