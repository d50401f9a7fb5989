#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppNativeMacOutputValidation.h"

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"

#include <memory>
#include <utility>

namespace corvaline {

namespace {

class WhatsAppRecordingGhostTextOverlay final : public WhatsAppGhostTextDisplaying {
public:
    bool show(std::string_view, const SuggestionPlacement&) override { return true; }
    void hide() override {}
};

}  // namespace

Async<WhatsAppNativeMacInjectionValidationReport> WhatsAppNativeMacOutputValidation::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
    VerificationSurfaceProvider verificationSurfaceProvider, NativeTextInjectionResult textInjectionResult) {
    auto record = NativeMacOutputValidationSteps::inject<WhatsAppNativeMacOutputExecutor>(
        std::make_shared<WhatsAppRecordingGhostTextOverlay>(), injection, surfaceProof, renderedSurfaceProof,
        injectionTargetSurface, std::move(verificationSurfaceProvider), std::move(textInjectionResult));
    co_return WhatsAppNativeMacInjectionValidationReport{.injected = record.injected,
                                                      .postedTexts = std::move(record.postedTexts),
                                                      .requestedRevisionIds = std::move(record.requestedRevisionIds)};
}

}  // namespace corvaline
