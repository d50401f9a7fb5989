#include "SurfaceAdapters/Outlook/NativeMac/Output/OutlookNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

std::shared_ptr<OutlookNativeMacOutputExecutor> OutlookNativeMacOutputExecutor::make(
    OutlookNativeMacSurfaceAdapter surfaceAdapter, std::shared_ptr<const NativeTextInjecting> textInjector,
    RootProvider rootProvider) {
    auto overlay = std::make_shared<OutlookGhostTextOverlay>(
        AppKitGhostTextOverlayRenderer::make(OutlookGhostTextOverlay::configuration()));
    return make(surfaceAdapter, std::move(textInjector), std::move(overlay), std::move(rootProvider), nullptr,
                standardInjectionTargetProvider(surfaceAdapter));
}

OutlookNativeMacOutputExecutor::InjectionTargetProvider
OutlookNativeMacOutputExecutor::standardInjectionTargetProvider(OutlookNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter](const AXUIElement& root, uint64_t revisionId) -> std::optional<InjectionTarget> {
        const LiveAXReader reader;
        const auto candidate = OutlookFocusedEditableFinder::find(std::optional<AXUIElement>(root), reader);
        if (!candidate) return std::nullopt;
        const auto facts = surfaceAdapter.facts(*candidate, revisionId, reader, OutlookBodyReadScope::surfacePrefix);
        if (!facts) return std::nullopt;
        auto surface = OutlookSuggestionSurfaceStateBuilder::build(*facts);
        if (!surface) return std::nullopt;
        return InjectionTarget{.surface = std::move(*surface), .element = candidate->element};
    };
}

}  // namespace corvaline
