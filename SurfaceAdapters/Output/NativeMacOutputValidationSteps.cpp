#include "SurfaceAdapters/Output/NativeMacOutputValidationSteps.h"

#include <utility>

namespace corvaline {

NativeTextInjectionResult RecordingNativeTextInjector::inject(std::string_view text,
                                                              const SuggestionKeyboardEventPostDestination&,
                                                              const ShouldContinue& shouldContinue) const {
    if (!shouldContinue || !shouldContinue()) return NativeTextInjectionResult::cancelledBeforeAttempt();
    if (result_.succeeded) postedTexts_.emplace_back(text);
    return result_;
}

AXUIElement NativeMacOutputValidationSteps::validationRoot() { return AXUIElement::application(0); }

NativeMacOutputValidationSteps::RenderSurfaceProvider NativeMacOutputValidationSteps::recordingRenderSurfaceProvider(
    std::shared_ptr<std::vector<uint64_t>> requested, VerificationSurfaceProvider provider) {
    return [requested = std::move(requested), provider = std::move(provider)](const AXUIElement&, uint64_t revisionId) {
        requested->push_back(revisionId);
        return provider ? provider(revisionId) : std::nullopt;
    };
}

SuggestionRenderCommit NativeMacOutputValidationSteps::renderCommit() {
    return SuggestionRenderCommit(
        [](const SuggestionSurfaceState& rendered, const SuggestionRenderCommit::PhysicalShow& physicalShow,
           const SuggestionRenderCommit::PhysicalClear& rollbackToEmpty) {
            if (physicalShow()) return SuggestionRenderResult::rendered(rendered);
            rollbackToEmpty();
            return SuggestionRenderResult::rejected(SuggestionRenderRejectionReason::overlayRejected());
        },
        [](const SuggestionRenderRejectionReason& reason, const SuggestionRenderCommit::PhysicalClear& physicalClear) {
            physicalClear();
            return SuggestionRenderResult::rejected(reason);
        },
        [](const SuggestionSurfaceState& current, const SuggestionRenderCommit::PhysicalClear& physicalClear) {
            physicalClear();
            return SuggestionRenderResult::placementChanged(current);
        });
}

}  // namespace corvaline
