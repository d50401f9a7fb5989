#include "Apps/Messages/Output/MessagesNativeMacOutputExecutor.h"

#include <utility>

namespace corvaline {

template class NativeMacOutputExecutorTemplate<MessagesNativeMacOutputExecutor, MessagesNativeMacSurfaceAdapter,
                                               MessagesGhostTextDisplaying, MessagesNativeMacInjectionTarget>;

MessagesNativeMacOutputExecutor::InjectionTargetProvider
MessagesNativeMacOutputExecutor::standardInjectionTargetProvider(MessagesNativeMacSurfaceAdapter surfaceAdapter) {
    return [surfaceAdapter](const AXUIElement& root, uint64_t revisionId) -> std::optional<InjectionTarget> {
        const LiveAXReader reader;
        const std::optional<AXUIElement> application(root);
        const auto candidate = MessagesFocusedEditableFinder::find(application, reader);
        if (!candidate) return std::nullopt;
        const auto notRead = SurfaceContextEvidence<MessagesTranscriptContext>::notRead();
        const auto facts = surfaceAdapter.facts(*candidate, application, revisionId, reader, notRead);
        if (!facts) return std::nullopt;
        auto surface = MessagesSuggestionSurfaceStateBuilder::build(*facts);
        if (!surface) return std::nullopt;
        return InjectionTarget{.surface = std::move(*surface), .element = candidate->element};
    };
}

}  // namespace corvaline
