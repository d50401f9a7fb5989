#include "Apps/Teams/Output/TeamsNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

template class NativeMacOutputExecutorTemplate<TeamsNativeMacOutputExecutor, TeamsNativeMacSurfaceAdapter,
                                               TeamsGhostTextDisplaying, TeamsNativeMacInjectionTarget>;

TeamsNativeMacOutputExecutor::InjectionTargetProvider TeamsNativeMacOutputExecutor::standardInjectionTargetProvider(
    TeamsNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter = std::move(surfaceAdapter)](const AXUIElement& root,
                                                        uint64_t revisionId) -> std::optional<InjectionTarget> {
        // Nothing read of the blocks yet: one value serves every read.
        static const auto notRead = TeamsNativeMacSurfaceAdapter::BlockEvidence::notRead();
        const auto read = surfaceAdapter.liveComposeRead(std::optional<AXUIElement>(root), revisionId, LiveAXReader{}, notRead);
        if (!read) return std::nullopt;
        auto surface = TeamsSuggestionSurfaceRule::suggestionSurfaceState(read->facts);
        if (!surface) return std::nullopt;
        return InjectionTarget{.surface = std::move(*surface), .element = read->candidate.element};
    };
}

}  // namespace corvaline
