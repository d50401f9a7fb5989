#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

std::shared_ptr<WhatsAppNativeMacOutputExecutor> WhatsAppNativeMacOutputExecutor::make(
    WhatsAppNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    RootProvider rootProvider) {
    auto overlay = std::make_shared<WhatsAppGhostTextOverlay>(
        AppKitGhostTextOverlayRenderer::make(WhatsAppGhostTextOverlay::configuration()));
    return make(surfaceAdapter, std::move(textInjector), std::move(overlay), std::move(rootProvider), nullptr,
                standardInjectionTargetProvider(surfaceAdapter));
}

WhatsAppNativeMacOutputExecutor::InjectionTargetProvider WhatsAppNativeMacOutputExecutor::standardInjectionTargetProvider(
    WhatsAppNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter](const AXUIElement& root, uint64_t revisionId) {
        return surfaceAdapter.injectionTarget(std::optional<AXUIElement>(root), revisionId);
    };
}

}  // namespace corvaline
