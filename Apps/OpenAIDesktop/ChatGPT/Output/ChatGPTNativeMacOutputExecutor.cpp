#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

std::shared_ptr<ChatGPTNativeMacOutputExecutor> ChatGPTNativeMacOutputExecutor::make(
    ChatGPTNativeMacSurfaceAdapter surfaceAdapter, std::string diagnosticAppBundleId,
    std::shared_ptr<const NativeTextInjecting> textInjector, RootProvider rootProvider) {
    auto targets = standardInjectionTargetProvider(surfaceAdapter);
    return make(std::move(surfaceAdapter), std::move(textInjector),
                std::make_shared<ChatGPTGhostTextOverlay>(diagnosticScope(std::move(diagnosticAppBundleId))),
                std::make_shared<ChatGPTNativeMacCaretPositioner>(), std::move(rootProvider), nullptr,
                std::move(targets));
}

GhostTextRenderDiagnostics::Scope ChatGPTNativeMacOutputExecutor::diagnosticScope(std::string appBundleId) {
    return GhostTextRenderDiagnostics::Scope{.eventName = "chatgpt.surface.render.placement",
                                             .subsystem = "surface.chatgpt.unifiedDesktop",
                                             .appBundleId = std::move(appBundleId)};
}

ChatGPTNativeMacOutputExecutor::InjectionTargetProvider ChatGPTNativeMacOutputExecutor::standardInjectionTargetProvider(
    ChatGPTNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter = std::move(surfaceAdapter)](const AXUIElement& root, uint64_t revisionId) {
        return surfaceAdapter.injectionTarget(std::optional<AXUIElement>(root), revisionId);
    };
}

template class CaretMovingOutputExecutorTemplate<ChatGPTNativeMacOutputExecutor, ChatGPTNativeMacSurfaceAdapter,
                                                 ChatGPTGhostTextDisplaying, ChatGPTNativeMacInjectionTarget,
                                                 ChatGPTCaretPositioning>;
template class NativeMacOutputExecutorTemplate<ChatGPTNativeMacOutputExecutor, ChatGPTNativeMacSurfaceAdapter,
                                               ChatGPTGhostTextDisplaying, ChatGPTNativeMacInjectionTarget>;

}  // namespace corvaline
