#pragma once

// Draws suggestions at the caret of the Codex task composer or comment box and types accepted
// text into it, on the caret-moving native executor template. Three things differ from the
// ChatGPT executor: a render without a root or a surface is left to the proof rule, which sees
// no current surface; a target that fails the injection proof is found once more at once (the
// field may have been rebuilt under the caret) and typed into when that one passes; and the
// caret stays put when the live target matches the current proof and both can take text,
// whatever the rendered proof was.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Output/CodexGhostTextOverlay.h"
#include "SurfaceAdapters/Output/CaretMovingOutputExecutorTemplate.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvaline {

class CodexNativeMacOutputExecutor final
    : public CaretMovingOutputExecutorTemplate<CodexNativeMacOutputExecutor, CodexNativeMacSurfaceAdapter,
                                               CodexGhostTextDisplaying, CodexNativeMacInjectionTarget,
                                               CodexCaretPositioning> {
public:
    // Its injection target is the adapter's: the field found without the task transcript scope,
    // with its comment context, read without transcript.
    using StandardOverlay = CodexGhostTextOverlay;
    using StandardCaretPositioner = CodexNativeMacCaretPositioner;

    // Moves unless the live target is live, names the current proof's surface, holds its draft
    // byte for byte, and both can take text.
    static bool caretMoveDecision(const SuggestionSurfaceState& liveSurface, const SuggestionSurfaceState& currentProof,
                                  const SuggestionSurfaceState& renderedProof);
    static bool shouldMoveCaretBeforeInjection(const SuggestionSurfaceState& liveSurface,
                                               const SuggestionSurfaceState& currentProof,
                                               const SuggestionSurfaceState& renderedProof) {
        return caretMoveDecision(liveSurface, currentProof, renderedProof);
    }

    static std::optional<SuggestionRenderRejectionReason> missingRenderSurfaceRejection() { return std::nullopt; }

    ProofRetry retryRejectedInjectionProof(const std::function<std::optional<InjectionTarget>()>& resolveAgain,
                                           const SuggestionSurfaceState& surfaceProof,
                                           const SuggestionSurfaceState& renderedSurfaceProof,
                                           const std::function<bool()>& shouldContinue) const;

private:
    friend NativeMacOutputExecutorTemplate;
    CodexNativeMacOutputExecutor() = default;
};

// Compiled once, in the executor's source.
extern template class CaretMovingOutputExecutorTemplate<CodexNativeMacOutputExecutor, CodexNativeMacSurfaceAdapter,
                                                        CodexGhostTextDisplaying, CodexNativeMacInjectionTarget,
                                                        CodexCaretPositioning>;
extern template class NativeMacOutputExecutorTemplate<CodexNativeMacOutputExecutor, CodexNativeMacSurfaceAdapter,
                                                      CodexGhostTextDisplaying, CodexNativeMacInjectionTarget>;

}  // namespace corvaline
