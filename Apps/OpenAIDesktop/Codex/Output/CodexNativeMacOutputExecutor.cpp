#include "Apps/OpenAIDesktop/Codex/Output/CodexNativeMacOutputExecutor.h"

#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <utility>

namespace corvaline {

template class CaretMovingOutputExecutorTemplate<CodexNativeMacOutputExecutor, CodexNativeMacSurfaceAdapter,
                                                 CodexGhostTextDisplaying, CodexNativeMacInjectionTarget,
                                                 CodexCaretPositioning>;
template class NativeMacOutputExecutorTemplate<CodexNativeMacOutputExecutor, CodexNativeMacSurfaceAdapter,
                                               CodexGhostTextDisplaying, CodexNativeMacInjectionTarget>;

bool CodexNativeMacOutputExecutor::caretMoveDecision(const SuggestionSurfaceState& liveSurface,
                                                     const SuggestionSurfaceState& currentProof,
                                                     const SuggestionSurfaceState&) {
    const bool matches = liveSurface.proofKind == SuggestionSurfaceProofKind::live &&
                         liveSurface.surfaceID == currentProof.surfaceID &&
                         SuggestionTextBytes::equals(liveSurface.draft, currentProof.draft) &&
                         currentProof.canInject && liveSurface.canInject;
    return !matches;
}

CodexNativeMacOutputExecutor::ProofRetry CodexNativeMacOutputExecutor::retryRejectedInjectionProof(
    const std::function<std::optional<InjectionTarget>()>& resolveAgain, const SuggestionSurfaceState& surfaceProof,
    const SuggestionSurfaceState& renderedSurfaceProof, const std::function<bool()>& shouldContinue) const {
    if (!shouldContinue || !shouldContinue()) return SuggestionInjectionResult::notAttempted("cancelledBeforeProofRetry");
    auto target = resolveAgain();
    if (!target) return SuggestionInjectionResult::notAttempted("injectionTargetMissingAfterProofRetry");
    if (!NativeMacOutputSteps::targetProvesInjection(target->surface, surfaceProof, renderedSurfaceProof)) {
        return SuggestionInjectionResult::notAttempted("surfaceProofRejectedBeforePostAfterRetry");
    }
    return std::move(*target);
}

}  // namespace corvaline
