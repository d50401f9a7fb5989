#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"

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

}  // namespace corvaline
