#include "SurfaceAdapters/Claude/NativeMac/Output/ClaudeNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

std::shared_ptr<ClaudeNativeMacOutputExecutor> ClaudeNativeMacOutputExecutor::make(
    ClaudeNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    RootProvider rootProvider) {
    auto targets = standardInjectionTargetProvider(surfaceAdapter);
    return make(std::move(surfaceAdapter), std::move(textInjector), std::make_shared<ClaudeGhostTextOverlay>(),
                std::make_shared<ClaudeNativeMacCaretPositioner>(), std::move(rootProvider), nullptr,
                std::move(targets));
}

ClaudeNativeMacOutputExecutor::InjectionTargetProvider ClaudeNativeMacOutputExecutor::standardInjectionTargetProvider(
    ClaudeNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter = std::move(surfaceAdapter)](const AXUIElement& root, uint64_t revisionId) {
        return surfaceAdapter.injectionTarget(std::optional<AXUIElement>(root), revisionId);
    };
}

}  // namespace corvaline
