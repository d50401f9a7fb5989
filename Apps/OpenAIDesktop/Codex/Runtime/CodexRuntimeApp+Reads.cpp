// The Codex composer's reads and product. A source of their own, so that the app's flow does not
// compile the product contract's copy, comparison and diagnostic fields, nor the placement
// recovery.

#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacPlacementRecoveryCoordinator.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexAgentChatSurfaceProduct.h"
#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"
#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

namespace {

// The surface adapter's off-main read, boxed for the runtime once it is back on the main thread.
Async<RuntimeSurfaceContractsReadResult> offMainContracts(CodexNativeMacSurfaceAdapter surfaceAdapter,
                                                          std::optional<AXUIElement> root, uint64_t revisionId) {
    std::optional<SurfaceContracts<CodexSurfaceProductContract>> contracts =
        co_await surfaceAdapter.surfaceContractsOffMain(std::move(root), revisionId);
    co_return RuntimeSurfaceContractsReadResult::ofAsynchronousRead(runtimeSurfaceContracts(
        std::move(contracts), &productThenSurfaceFields<AgentChatPipelineSupport, CodexSurfaceProductContract>));
}

}  // namespace

// The reads of the thread's transcript run off the main thread, one at a time.
Async<RuntimeSurfaceContractsReadResult> CodexRuntimeApp::readContracts(std::optional<AXUIElement> root, uint64_t revisionId) {
    return offMainContracts(surfaceAdapter_, std::move(root), revisionId);
}

std::optional<SuggestionSurfaceState> CodexRuntimeApp::readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                             uint64_t revisionId) {
    return placementRecovery_->recoverIfNeeded(
        root, revisionId, [&] { return surfaceAdapter_.suggestionSurfaceState(root, revisionId); },
        [](const SuggestionSurfaceState& surface) -> const SuggestionSurfaceState& { return surface; });
}

RuntimeAppWriting CodexRuntimeApp::writingContract(const Contracts& contracts,
                                                   const std::optional<SuggestionInteraction>& interaction) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const CodexAutocompleteContractAvailability availability =
        productAdapter_->autocompleteContractAvailability(productContract<CodexSurfaceProductContract>(contracts));
    if (availability.is<CodexAutocompleteContractAvailability::TranscriptUnavailable>()) {
        return RuntimeAppWriting::unavailable(std::string(transcriptContextUnavailableReason));
    }
    return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
}

}  // namespace corvaline
