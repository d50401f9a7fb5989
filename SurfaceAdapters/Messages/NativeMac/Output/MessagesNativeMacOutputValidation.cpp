#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputValidation.h"

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"

#include <memory>
#include <utility>

namespace corvaline {

namespace {

class MessagesRecordingGhostTextOverlay final : public MessagesGhostTextDisplaying {
public:
    bool show(std::string_view, const SuggestionPlacement&) override { return true; }
    void hide() override {}
};

}  // namespace

Async<MessagesNativeMacInjectionValidationReport> MessagesNativeMacOutputValidation::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
    VerificationSurfaceProvider verificationSurfaceProvider, NativeTextInjectionResult textInjectionResult) {
    auto record = NativeMacOutputValidationSteps::inject<MessagesNativeMacOutputExecutor>(
        std::make_shared<MessagesRecordingGhostTextOverlay>(), injection, surfaceProof, renderedSurfaceProof,
        injectionTargetSurface, std::move(verificationSurfaceProvider), std::move(textInjectionResult));
    co_return MessagesNativeMacInjectionValidationReport{.injected = record.injected,
                                                         .postedTexts = std::move(record.postedTexts),
                                                         .requestedRevisionIds = std::move(record.requestedRevisionIds)};
}

}  // namespace corvaline
