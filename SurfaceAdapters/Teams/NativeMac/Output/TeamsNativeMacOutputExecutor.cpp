#include "SurfaceAdapters/Teams/NativeMac/Output/TeamsNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

template class NativeMacOutputExecutorTemplate<TeamsNativeMacOutputExecutor, TeamsNativeMacSurfaceAdapter,
                                               TeamsGhostTextDisplaying, TeamsNativeMacInjectionTarget>;

TeamsNativeMacOutputExecutor::InjectionTargetProvider TeamsNativeMacOutputExecutor::standardInjectionTargetProvider(
    TeamsNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter = std::move(surfaceAdapter)](const AXUIElement& root,
                                                        uint64_t revisionId) -> std::optional<InjectionTarget> {
        const auto read = surfaceAdapter.liveComposeRead(std::optional<AXUIElement>(root), revisionId, LiveAXReader{},
                                                         TeamsNativeMacSurfaceAdapter::BlockEvidence::notRead());
        if (!read) return std::nullopt;
        auto surface = TeamsSuggestionSurfaceRule::suggestionSurfaceState(read->facts);
        if (!surface) return std::nullopt;
        return InjectionTarget{.surface = std::move(*surface), .element = read->candidate.element};
    };
}

}  // namespace corvaline
