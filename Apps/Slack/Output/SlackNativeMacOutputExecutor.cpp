#include "Apps/Slack/Output/SlackNativeMacOutputExecutor.h"

#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <utility>

namespace corvaline {

namespace {

// Slack's overlay as the template draws: every show carries its render context.
class SlackTemplateOverlay final : public NativeMacGhostTextDisplaying {
public:
    explicit SlackTemplateOverlay(std::shared_ptr<SlackGhostTextDisplaying> overlay) : overlay_(std::move(overlay)) {}

    std::optional<Show> prepareShowForPlan(std::string_view text, const SuggestionPlacement& placement,
                                           const SuggestionDisplayPlan& plan,
                                           const SuggestionSurfaceState& surface) override {
        return overlay_->prepareShow(text, placement, SlackGhostTextRenderContext::make(plan, surface));
    }
    std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement) override {
        return overlay_->prepareShow(text, placement, std::nullopt);
    }
    Hide prepareHide() override { return overlay_->prepareHide(); }
    bool show(std::string_view text, const SuggestionPlacement& placement) override {
        return overlay_->show(text, placement, std::nullopt);
    }
    void hide() override { overlay_->hide(); }

private:
    std::shared_ptr<SlackGhostTextDisplaying> overlay_;
};

}  // namespace

std::shared_ptr<SlackNativeMacOutputExecutor> SlackNativeMacOutputExecutor::make(
    SlackNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    RootProvider rootProvider) {
    return make(std::move(surfaceAdapter), std::move(textInjector), std::make_shared<SlackGhostTextOverlay>(),
                std::move(rootProvider));
}

std::shared_ptr<SlackNativeMacOutputExecutor> SlackNativeMacOutputExecutor::make(
    SlackNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    std::shared_ptr<SlackGhostTextDisplaying> overlay, RootProvider rootProvider) {
    auto targets = defaultInjectionTargetProvider(surfaceAdapter);
    return make(std::move(surfaceAdapter), std::move(textInjector), std::move(overlay), std::move(rootProvider),
                nullptr, std::move(targets));
}

std::shared_ptr<SlackNativeMacOutputExecutor> SlackNativeMacOutputExecutor::make(
    SlackNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    std::shared_ptr<SlackGhostTextDisplaying> overlay, RootProvider rootProvider,
    RenderSurfaceProvider renderSurfaceProvider, InjectionTargetProvider injectionTargetProvider) {
    if (!renderSurfaceProvider) renderSurfaceProvider = defaultRenderSurfaceProvider(surfaceAdapter);
    using TemplateTarget = NativeMacProvidedOutputExecutor::InjectionTarget;
    auto templateTargets = [targets = std::move(injectionTargetProvider)](
                               const AXUIElement& root, uint64_t revisionId) -> std::optional<TemplateTarget> {
        if (!targets) return std::nullopt;
        auto target = targets(root, revisionId);
        if (!target) return std::nullopt;
        return TemplateTarget{.surface = std::move(target->surface), .element = target->element};
    };
    // The template's own adapter takes no part: every read goes through the providers above.
    auto roads = NativeMacProvidedOutputExecutor::make(
        NativeMacProvidedSurfaceAdapter{}, std::move(textInjector), std::make_shared<SlackTemplateOverlay>(overlay),
        std::move(rootProvider), std::move(renderSurfaceProvider), std::move(templateTargets));
    return std::shared_ptr<SlackNativeMacOutputExecutor>(
        new SlackNativeMacOutputExecutor(std::move(overlay), std::move(roads)));
}

SlackNativeMacOutputExecutor::SlackNativeMacOutputExecutor(std::shared_ptr<SlackGhostTextDisplaying> overlay,
                                                           std::shared_ptr<NativeMacProvidedOutputExecutor> roads)
    : overlay_(std::move(overlay)), roads_(std::move(roads)) {}

SlackNativeMacOutputExecutor::RenderSurfaceProvider SlackNativeMacOutputExecutor::defaultRenderSurfaceProvider(
    SlackNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter](const AXUIElement& root, uint64_t revisionId) {
        CORVALINE_ASSERT_MAIN_THREAD();
        return surfaceAdapter.suggestionSurfaceState(std::optional<AXUIElement>(root), revisionId);
    };
}

SlackNativeMacOutputExecutor::InjectionTargetProvider SlackNativeMacOutputExecutor::defaultInjectionTargetProvider(
    SlackNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter](const AXUIElement& root, uint64_t revisionId) -> std::optional<SlackNativeMacInjectionTarget> {
        CORVALINE_ASSERT_MAIN_THREAD();
        // Nothing read of the blocks yet: one value serves every read.
        static const auto notRead = SlackNativeMacSurfaceAdapter::BlockEvidence::notRead();
        const auto read = surfaceAdapter.liveComposeRead(std::optional<AXUIElement>(root), revisionId, LiveAXReader{}, notRead);
        if (!read) return std::nullopt;
        auto surface = SlackSuggestionSurfaceStateBuilder::build(read->facts);
        if (!surface) return std::nullopt;
        return SlackNativeMacInjectionTarget{.surface = std::move(*surface), .element = read->candidate.element};
    };
}

bool SlackNativeMacOutputExecutor::canInject(const SuggestionSurfaceState& liveSurface,
                                             const SuggestionSurfaceState& currentProof,
                                             const SuggestionSurfaceState& renderedProof) {
    return SuggestionInjectionProofResolver::canInject(liveSurface, currentProof, renderedProof,
                                                       SuggestionInjectionPlacementCompatibility::isCompatible);
}

Async<SuggestionRenderResult> SlackNativeMacOutputExecutor::render(SuggestionDisplayPlan plan,
                                                                   SuggestionSurfaceState surfaceProof,
                                                                   std::shared_ptr<SuggestionRenderCommit> commit) {
    return roads_->render(std::move(plan), std::move(surfaceProof), std::move(commit));
}

Async<bool> SlackNativeMacOutputExecutor::clear(SuggestionDisplayPlan plan,
                                                std::shared_ptr<SuggestionClearCommit> commit) {
    return roads_->clear(std::move(plan), std::move(commit));
}

Async<bool> SlackNativeMacOutputExecutor::clearSuggestion(std::optional<std::string> surfaceID,
                                                          std::shared_ptr<SuggestionClearCommit> commit) {
    return roads_->clearSuggestion(std::move(surfaceID), std::move(commit));
}

Async<SuggestionInjectionResult> SlackNativeMacOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
    SuggestionSurfaceState renderedSurfaceProof,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
    std::function<bool()> shouldContinue) {
    return roads_->inject(std::move(injection), std::move(surfaceProof), std::move(renderedSurfaceProof),
                          std::move(postAuthorization), std::move(shouldContinue));
}

}  // namespace corvaline
