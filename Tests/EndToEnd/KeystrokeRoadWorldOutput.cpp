// The keystroke road's output: the ghost-text panel at the caret and the keyboard injector.

#include "Tests/EndToEnd/KeystrokeRoadStack.h"

#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Output/NativeMacGhostTextDisplaying.h"
#include "SurfaceAdapters/Output/NativeMacOutputExecutorTemplate.h"
#include "SurfaceAdapters/Overlay/AppKitGhostTextOverlayRenderer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvaline::keystroke_road {
namespace {

AppKitGhostTextOverlayRenderer::Configuration panelConfiguration() {
    return AppKitGhostTextOverlayRenderer::Configuration{
        .diagnosticScope = {.eventName = "testSurfaceGhostText", .subsystem = kNamespace, .appBundleId = kBundle},
        .textColor = AppKitGhostTextOverlayRenderer::placeholderTextColor(),
    };
}

}  // namespace

OneFieldOutputExecutor::OneFieldOutputExecutor()
    : renderer_(AppKitGhostTextOverlayRenderer::make(panelConfiguration())),
      injector_(std::make_shared<NativeKeyboardTextInjector>()) {}

Async<SuggestionRenderResult> OneFieldOutputExecutor::render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                                             std::shared_ptr<SuggestionRenderCommit> commit) {
    if (willRender) willRender(plan);
    const auto* ready = surfaceProof.placementReadiness.as<SuggestionPlacementReadiness::Ready>();
    if (!ready) co_return commit->reject(SuggestionRenderRejectionReason::missingPlacement(), hide());
    auto show = AppKitRendererGhostTextOverlaySteps::prepareShow(*renderer_, plan.suggestionText(), ready->placement);
    if (!show) co_return commit->reject(SuggestionRenderRejectionReason::overlayRejected(), hide());
    co_return commit->show(surfaceProof, *show, hide());
}

Async<bool> OneFieldOutputExecutor::clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) {
    co_return commit->perform(hide());
}

Async<bool> OneFieldOutputExecutor::clearSuggestion(std::optional<std::string>, std::shared_ptr<SuggestionClearCommit> commit) {
    co_return commit->perform(hide());
}

Async<SuggestionInjectionResult> OneFieldOutputExecutor::inject(
    SuggestionAuthorizedInjection injection, SuggestionSurfaceState, SuggestionSurfaceState,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization, std::function<bool()> shouldContinue) {
    if (willInject) willInject();
    if (!postAuthorization || !shouldContinue()) {
        co_return SuggestionInjectionResult::notAttempted("acceptanceInvalidatedBeforePost");
    }
    co_return NativeMacOutputSteps::post(injection.textToInject(), *injector_, *postAuthorization, NativeMacKeyboardPost{},
                                         nullptr);
}

std::function<void()> OneFieldOutputExecutor::hide() const {
    return [renderer = renderer_] { AppKitRendererGhostTextOverlaySteps::prepareHide (*renderer)(); };
}

}  // namespace corvaline::keystroke_road
