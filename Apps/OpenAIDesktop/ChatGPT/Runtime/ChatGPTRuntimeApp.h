#pragma once

// The ChatGPT composer of the OpenAI desktop app as the runtime serves it: the composer's reads and
// output through the app's live host, with the app's composer routing (OpenAIDesktopComposerApp.h)
// for the ChatGPT route. The app also hosts the Codex task composer; the shared route resolver
// decides which of the two owns the focus. Built once at launch by its row; main thread only.

#include <memory>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Apps/OpenAIDesktop/ChatGPT/ChatGPTNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTNativeMacSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopComposerApp.h"

namespace corvaline {

class ChatGPTNativeMacOutputExecutor;

class ChatGPTRuntimeApp final : public OpenAIDesktopComposerApp {
public:
    ChatGPTRuntimeApp(const SupportedApp& row, std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver);

    // The product of the ChatGPT rows, in the desktop app and in both browsers: the ChatGPT
    // composer's product context adapter, measuring with the chat writing adapter that serializes
    // its contracts (ChatGPTRuntimeReads.cpp).
    static WritingContractMaker writingContractMaker(const SupportedApp& row);

    const std::shared_ptr<ChatGPTNativeMacLiveSurfaceHost>& host() const { return host_; }

    // The composer's two reads and its product (ChatGPTRuntimeReads.cpp).
    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override;
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override;
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override;
    AppOutputExecutor outputExecutor() const override;

    std::optional<AXUIElement> root(int32_t processIdentifier) override { return host_->root(processIdentifier); }
    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override { host_->selectActiveProcess(processIdentifier); }

private:
    std::shared_ptr<ChatGPTNativeMacLiveSurfaceHost> host_;
    ChatGPTNativeMacSurfaceAdapter surfaceAdapter_;
    std::shared_ptr<ChatGPTNativeMacOutputExecutor> outputExecutor_;
    WritingContractMaker makeWritingContract_;
};

}  // namespace corvaline
