#include "SurfaceAdapters/Outlook/NativeMac/Diagnostics/OutlookNativeMacOutputValidation.h"

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"

#include <memory>
#include <utility>

namespace corvaline {

namespace {

// Draws nothing; keeps what it was asked to show.
class RecordingOutlookGhostTextOverlay final : public OutlookGhostTextDisplaying {
public:
    bool show(std::string_view text, const SuggestionPlacement& placement) override {
        shownText = std::string(text);
        shownPlacement = placement;
        ++showCount;
        return true;
    }
    void hide() override {
        shownText.reset();
        shownPlacement.reset();
        ++hideCount;
    }

    std::optional<std::string> shownText;
    std::optional<SuggestionPlacement> shownPlacement;
    int64_t showCount = 0;
    int64_t hideCount = 0;
};

}  // namespace

Async<OutlookNativeMacRenderValidationReport> OutlookNativeMacOutputValidation::render(
    SuggestionDisplayPlan displayPlan, SuggestionSurfaceState surfaceProof, SurfaceProvider currentSurfaceProvider) {
    auto overlay = std::make_shared<RecordingOutlookGhostTextOverlay>();
    auto requested = std::make_shared<std::vector<uint64_t>>();
    const AXUIElement root = NativeMacOutputValidationSteps::validationRoot();
    auto executor = OutlookNativeMacOutputExecutor::make(
        OutlookNativeMacSurfaceAdapter{},
        std::make_shared<RecordingNativeTextInjector>(NativeTextInjectionResult::cancelledBeforeAttempt()), overlay,
        [root] { return std::optional<AXUIElement>(root); },
        NativeMacOutputValidationSteps::recordingRenderSurfaceProvider(requested, std::move(currentSurfaceProvider)),
        [](const AXUIElement&, uint64_t) { return std::optional<OutlookNativeMacInjectionTarget>(); });
    auto commit = NativeMacOutputValidationSteps::renderCommit();
    auto result = executor->renderNow(displayPlan, surfaceProof, commit);
    co_return OutlookNativeMacRenderValidationReport{.result = std::move(result),
                                                     .shownText = overlay->shownText,
                                                     .shownPlacement = overlay->shownPlacement,
                                                     .showCount = overlay->showCount,
                                                     .hideCount = overlay->hideCount,
                                                     .requestedRevisionIds = *requested};
}

Async<OutlookNativeMacInjectionValidationReport> OutlookNativeMacOutputValidation::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof, std::optional<SuggestionSurfaceState> injectionTargetSurface,
    SurfaceProvider verificationSurfaceProvider) {
    auto record = NativeMacOutputValidationSteps::inject<OutlookNativeMacOutputExecutor>(
        std::make_shared<RecordingOutlookGhostTextOverlay>(), injection, surfaceProof, renderedSurfaceProof,
        injectionTargetSurface, std::move(verificationSurfaceProvider), NativeTextInjectionResult::posted());
    co_return OutlookNativeMacInjectionValidationReport{.injected = record.injected,
                                                        .postedTexts = std::move(record.postedTexts),
                                                        .requestedRevisionIds = std::move(record.requestedRevisionIds)};
}

}  // namespace corvaline
