// ChatGPT's reads and product: the desktop composer's and the page's. Both read the same product
// contract, so its copy, comparison and diagnostic fields compile once, here, apart from the
// construction of the apps they belong to.

#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeApp.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntimeApp.h"

#include <cstdint>
#include <optional>
#include <string>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"

namespace corvaline {

namespace {

constexpr auto chatGPTFields = &productThenSurfaceFields<AgentChatPipelineSupport, ChatGPTSurfaceProductContract>;

}  // namespace

WritingContractMaker ChatGPTRuntimeApp::writingContractMaker(const SupportedApp& row) {
    auto writingAdapter = std::make_shared<const ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const ChatGPTChatProductAdapter>(writingAdapter);
    return AgentChatPipelineSupport::makeWritingContract<ChatGPTSurfaceProductContract>(
        std::string(row.bundleId()), std::string(row.writingEventNamespace()),
        [productAdapter](const ChatGPTSurfaceProductContract& contract) { return productAdapter->chatContract(contract); },
        writingAdapter);
}

Async<RuntimeSurfaceContractsReadResult> ChatGPTRuntimeApp::readContracts(std::optional<AXUIElement> root, uint64_t revisionId) {
    co_return ContractsReadResult::ofSynchronousRead(
        runtimeSurfaceContracts(surfaceAdapter_.surfaceContracts(root, revisionId), chatGPTFields));
}

std::optional<SuggestionSurfaceState> ChatGPTRuntimeApp::readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                               uint64_t revisionId) {
    return surfaceAdapter_.suggestionSurfaceState(root, revisionId);
}

RuntimeAppWriting ChatGPTRuntimeApp::writingContract(const Contracts& contracts,
                                                     const std::optional<SuggestionInteraction>& interaction) {
    return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
}

Async<RuntimeSurfaceContractsReadResult> ChatGPTBrowserRuntimeApp::readContracts(std::optional<AXUIElement> root,
                                                                                 uint64_t revisionId) {
    co_return ContractsReadResult::ofSynchronousRead(
        runtimeSurfaceContracts(surfaceAdapter_.surfaceContracts(root, routeURL(), revisionId), chatGPTFields));
}

std::optional<SuggestionSurfaceState> ChatGPTBrowserRuntimeApp::readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                                      uint64_t revisionId) {
    return surfaceAdapter_.suggestionSurfaceState(root, routeURL(), revisionId);
}

RuntimeAppWriting ChatGPTBrowserRuntimeApp::writingContract(const Contracts& contracts,
                                                            const std::optional<SuggestionInteraction>& interaction) {
    return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
}

}  // namespace corvaline
