#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"

#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SurfaceAdapters/Injection/NativeTextInjectionResult.h"

namespace corvaline {

bool NativeMacOutputSteps::targetProvesInjection(const SuggestionSurfaceState& targetSurface,
                                                 const SuggestionSurfaceState& surfaceProof,
                                                 const SuggestionSurfaceState& renderedSurfaceProof) {
    return SuggestionInjectionProofResolver::canInject(targetSurface, surfaceProof, renderedSurfaceProof,
                                                       SuggestionInjectionPlacementCompatibility::isCompatible);
}

SuggestionInjectionResult NativeMacOutputSteps::post(const std::string& text, const NativeTextInjecting& textInjector,
                                                     const SuggestionInjectionPostAuthorization& postAuthorization,
                                                     const NativeMacKeyboardPost& keyboardPost,
                                                     const std::function<void()>& afterSucceededPost) {
    std::optional<NativeTextInjectionResult> injected;
    bool hostChangeFailed = false;
    const NativeTextInjecting::ShouldContinue shouldContinue =
        keyboardPost.injectorShouldContinue
            ? keyboardPost.injectorShouldContinue
            : NativeTextInjecting::ShouldContinue(
                  [&postAuthorization] { return postAuthorization.canDispatchKeyboardEvent(); });
    const bool posted =
        postAuthorization.postKeyboardEvent([&](const SuggestionKeyboardEventPostDestination& destination) {
            if (keyboardPost.hostChangeBeforeInjection && !keyboardPost.hostChangeBeforeInjection()) {
                hostChangeFailed = true;
                return false;
            }
            injected = textInjector.inject(text, destination, shouldContinue);
            return injected->succeeded;
        });
    if (hostChangeFailed) return SuggestionInjectionResult::notAttempted(keyboardPost.hostChangeFailureReason);
    if (posted && injected && injected->succeeded && afterSucceededPost) afterSucceededPost();
    if (injected) return nativeTextInjection(*injected);
    if (posted) return nativeTextInjection(NativeTextInjectionResult::notAttempted("injectionResolutionMissing"));
    return SuggestionInjectionResult::notAttempted(keyboardPost.refusedReason);
}

std::function<void()> NativeMacOutputSteps::boundedOverlayClear(std::function<void()> preparedHide,
                                                                std::function<void()> forgetVisiblePlan) {
    return [hide = std::move(preparedHide), forget = std::move(forgetVisiblePlan)] {
        if (hide) hide();
        if (forget) forget();
    };
}

}  // namespace corvaline
