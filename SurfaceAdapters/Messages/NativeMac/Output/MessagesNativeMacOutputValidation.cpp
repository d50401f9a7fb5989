#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputValidation.h"

#include <memory>
#include <utility>

namespace corvaline {

namespace {

class MessagesRecordingNativeTextInjector final : public NativeTextInjecting {
public:
    explicit MessagesRecordingNativeTextInjector(NativeTextInjectionResult result) : result_(std::move(result)) {}

    using NativeTextInjecting::inject;
    NativeTextInjectionResult inject(std::string_view text, const SuggestionKeyboardEventPostDestination&,
                                     const ShouldContinue& shouldContinue) const override {
        if (!shouldContinue || !shouldContinue()) return NativeTextInjectionResult::cancelledBeforeAttempt();
        if (result_.succeeded) postedTexts.emplace_back(text);
        return result_;
    }

    mutable std::vector<std::string> postedTexts;

private:
    NativeTextInjectionResult result_;
};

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
    auto injector = std::make_shared<MessagesRecordingNativeTextInjector>(textInjectionResult);
    auto requested = std::make_shared<std::vector<uint64_t>>();
    // The doubles never read the root; any element stands for it.
    const AXUIElement root = AXUIElement::application(0);
    auto executor = MessagesNativeMacOutputExecutor::make(
        MessagesNativeMacSurfaceAdapter{}, injector, std::make_shared<MessagesRecordingGhostTextOverlay>(),
        [root] { return std::optional<AXUIElement>(root); },
        [requested, verificationSurfaceProvider](const AXUIElement&, uint64_t revisionId) {
            requested->push_back(revisionId);
            return verificationSurfaceProvider ? verificationSurfaceProvider(revisionId) : std::nullopt;
        },
        [injectionTargetSurface](const AXUIElement& application,
                                 uint64_t) -> std::optional<MessagesNativeMacOutputExecutor::InjectionTarget> {
            if (!injectionTargetSurface) return std::nullopt;
            return MessagesNativeMacOutputExecutor::InjectionTarget{.surface = *injectionTargetSurface,
                                                                    .element = application};
        });
    const auto result = executor->injectNow(injection, surfaceProof, renderedSurfaceProof,
                                            *SuggestionInjectionPostAuthorization::unrestricted(), [] { return true; });
    co_return MessagesNativeMacInjectionValidationReport{.injected = result.succeeded(),
                                                         .postedTexts = injector->postedTexts,
                                                         .requestedRevisionIds = *requested};
}

}  // namespace corvaline
