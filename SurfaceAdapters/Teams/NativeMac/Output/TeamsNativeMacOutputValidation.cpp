#include "SurfaceAdapters/Teams/NativeMac/Output/TeamsNativeMacOutputValidation.h"

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"

#include <memory>
#include <utility>

namespace corvaline {

namespace {

class TeamsRecordingGhostTextOverlay final : public TeamsGhostTextDisplaying {
public:
    bool show(std::string_view, const SuggestionPlacement&) override { return true; }
    void hide() override {}
};

}  // namespace

Async<TeamsNativeMacInjectionValidationReport> TeamsNativeMacOutputValidation::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
    VerificationSurfaceProvider verificationSurfaceProvider, NativeTextInjectionResult textInjectionResult) {
    // A new adapter with its own empty lease: the doubles never read through it.
    auto record = NativeMacOutputValidationSteps::inject<TeamsNativeMacOutputExecutor>(
        std::make_shared<TeamsRecordingGhostTextOverlay>(), injection, surfaceProof, renderedSurfaceProof,
        injectionTargetSurface, std::move(verificationSurfaceProvider), std::move(textInjectionResult));
    co_return TeamsNativeMacInjectionValidationReport{.injected = record.injected,
                                                      .postedTexts = std::move(record.postedTexts),
                                                      .requestedRevisionIds = std::move(record.requestedRevisionIds)};
}

}  // namespace corvaline
