#include "SurfaceAdapters/Common/Output/NativeMacOutputExecutorTemplate.h"

#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SurfaceAdapters/Common/Injection/NativeTextInjectionResult.h"

namespace corvaline {

bool NativeMacOutputSteps::targetProvesInjection(const SuggestionSurfaceState& targetSurface,
                                                 const SuggestionSurfaceState& surfaceProof,
                                                 const SuggestionSurfaceState& renderedSurfaceProof) {
    return SuggestionInjectionProofResolver::canInject(targetSurface, surfaceProof, renderedSurfaceProof,
                                                       SuggestionInjectionPlacementCompatibility::isCompatible);
}

SuggestionInjectionResult NativeMacOutputSteps::post(const std::string& text, const NativeTextInjecting& textInjector,
                                                     const SuggestionInjectionPostAuthorization& postAuthorization,
                                                     const std::function<void()>& afterSucceededPost) {
    std::optional<NativeTextInjectionResult> injected;
    const bool posted =
        postAuthorization.postKeyboardEvent([&](const SuggestionKeyboardEventPostDestination& destination) {
            injected = textInjector.inject(text, destination,
                                           [&postAuthorization] { return postAuthorization.canDispatchKeyboardEvent(); });
            return injected->succeeded;
        });
    if (posted && injected && injected->succeeded && afterSucceededPost) afterSucceededPost();
    if (injected) return nativeTextInjection(*injected);
    if (posted) return nativeTextInjection(NativeTextInjectionResult::notAttempted("injectionResolutionMissing"));
    return SuggestionInjectionResult::notAttempted("acceptanceInvalidatedBeforePost");
}

}  // namespace corvaline
