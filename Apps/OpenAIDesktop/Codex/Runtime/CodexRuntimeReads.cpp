// The Codex composer's reads, boxed for the runtime. A source of their own, so that the adapter's
// assembly does not compile the product contract's copy, comparison and diagnostic fields, nor the
// placement recovery, with the rest of the runtime it wires.

#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacPlacementRecoveryCoordinator.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexAgentChatSurfaceProduct.h"

namespace corvaline {

namespace {

// The surface adapter's off-main read, boxed for the runtime once it is back on the main thread.
Async<std::optional<RuntimeSurfaceContracts>> offMainContracts(CodexNativeMacSurfaceAdapter surfaceAdapter,
                                                               std::optional<AXUIElement> root, uint64_t revisionId) {
    std::optional<SurfaceContracts<CodexSurfaceProductContract>> contracts =
        co_await surfaceAdapter.surfaceContractsOffMain(std::move(root), revisionId);
    co_return runtimeSurfaceContracts(std::move(contracts),
                                      &productThenSurfaceFields<AgentChatPipelineSupport, CodexSurfaceProductContract>);
}

}  // namespace

NativeAppRuntimeArguments::SuggestionSurfaceReader CodexRuntime::suggestionSurfaceReader(
    const CodexNativeMacSurfaceAdapter& surfaceAdapter) {
    auto recovery = std::make_shared<CodexNativeMacPlacementRecoveryCoordinator>();
    return [surfaceAdapter, recovery](const std::optional<AXUIElement>& root, uint64_t revisionId) {
        return recovery->recoverIfNeeded(
            root, revisionId, [&] { return surfaceAdapter.suggestionSurfaceState(root, revisionId); },
            [](const SuggestionSurfaceState& surface) -> const SuggestionSurfaceState& { return surface; });
    };
}

NativeAppRuntimeArguments::ContractsAsyncReader CodexRuntime::contractsAsyncReader(
    const CodexNativeMacSurfaceAdapter& surfaceAdapter) {
    return [surfaceAdapter](std::optional<AXUIElement> root, uint64_t revisionId) {
        return offMainContracts(surfaceAdapter, std::move(root), revisionId);
    };
}

}  // namespace corvaline
