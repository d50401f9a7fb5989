#include "Apps/Outlook/Output/OutlookNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

template class NativeMacOutputExecutorTemplate<OutlookNativeMacOutputExecutor, OutlookNativeMacSurfaceAdapter,
                                               OutlookGhostTextDisplaying, OutlookNativeMacInjectionTarget>;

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
