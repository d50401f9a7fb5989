#pragma once

// The ChatGPT web app in Chrome or in Safari as the runtime serves it, one app per browser. It
// owns a key only while the browser's observed page is on a ChatGPT web host; the same browser
// also serves Gmail and Google Docs, and the page decides among them. Built once at launch by its
// row; main thread only.

#include <cstdint>
#include <memory>
#include <string_view>

#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Application/Runtime/Adapters/BrowserPageApp.h"
#include "Apps/OpenAIDesktop/ChatGPT/Browser/Extraction/ChatGPTBrowserSurfaceAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Browser/Output/ChatGPTBrowserOutputExecutor.h"

namespace corvaline {

struct ChatGPTBrowserRuntimeRoutePolicy {
    ChatGPTBrowserRuntimeRoutePolicy() = delete;

    // The ChatGPT surface adapter's own page check: whole, lower-cased ChatGPT web hosts only.
    static bool isChatGPTURL(std::string_view url);
};

class ChatGPTBrowserRuntimeApp final : public BrowserPageApp {
public:
    explicit ChatGPTBrowserRuntimeApp(const SupportedApp& row);

    const std::shared_ptr<ChatGPTBrowserOutputExecutor>& chatGPTOutputExecutor() const { return outputExecutor_; }

    // The page's two reads and the product (ChatGPTRuntimeReads.cpp).
    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override;
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override;
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override;
    AppOutputExecutor outputExecutor() const override { return AppOutputExecutor::of(outputExecutor_); }

    // The browser may replace the focused element after a text change inside the same page.
    bool hostObservationCanAdvanceAfterTextMutation(int32_t processIdentifier) const override;
    // 80 ms for a pre-typing acquisition after an app switch, as in the desktop app; else none.
    uint64_t pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override;

private:
    ChatGPTBrowserSurfaceAdapter surfaceAdapter_;
    std::shared_ptr<ChatGPTBrowserOutputExecutor> outputExecutor_;
    WritingContractMaker makeWritingContract_;
};

}  // namespace corvaline
