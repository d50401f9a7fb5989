#include "Apps/Gmail/Diagnostics/GmailBrowserOutputValidation.h"

#include <memory>
#include <utility>

namespace corvaline {

Async<GmailBrowserRenderValidationReport> GmailBrowserOutputValidation::render(GmailBrowserKind browserKind,
                                                                               SuggestionDisplayPlan displayPlan,
                                                                               SuggestionSurfaceState surfaceProof,
                                                                               SurfaceProvider currentSurfaceProvider) {
    co_return NativeMacOutputValidationSteps::render<GmailBrowserOutputExecutor>(
        GmailBrowserSurfaceAdapter(browserKind), displayPlan, surfaceProof, std::move(currentSurfaceProvider));
}

Async<GmailBrowserInjectionValidationReport> GmailBrowserOutputValidation::inject(
    GmailBrowserKind browserKind, SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
    SurfaceProvider verificationSurfaceProvider) {
    co_return NativeMacOutputValidationSteps::inject<GmailBrowserOutputExecutor>(
        GmailBrowserSurfaceAdapter(browserKind),
        std::make_shared<RecordingGhostTextOverlay<GmailGhostTextDisplaying>>(), injection, surfaceProof,
        renderedSurfaceProof, injectionTargetSurface, std::move(verificationSurfaceProvider),
        NativeTextInjectionResult::posted());
}

}  // namespace corvaline
