#pragma once

// Gmail's compose window in Chrome or in Safari as the runtime serves it, one app per browser. It
// owns a key only while the browser's observed page is on Gmail's web host. Unlike ChatGPT, an
// Enter in the compose body is projected onto the suggestion as a new line at once, and the
// display waits for a live read before it is trusted again. Built once at launch by its row; main
// thread only.

#include <memory>

#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Application/Runtime/Adapters/BrowserPageApp.h"
#include "Apps/Gmail/Extraction/GmailBrowserSurfaceAdapter.h"
#include "Apps/Gmail/Output/GmailBrowserOutputExecutor.h"

namespace corvaline {

class GmailBrowserRuntimeApp final : public BrowserPageApp {
public:
    explicit GmailBrowserRuntimeApp(const SupportedApp& row);

    // An Enter with no modifier besides Caps Lock, Shift and the numeric pad: a new line in the body.
    static bool isNewlineEnter(const KeystrokeEvent& event);

    const std::shared_ptr<GmailBrowserOutputExecutor>& gmailOutputExecutor() const { return outputExecutor_; }

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override;
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override;
    AppOutputExecutor outputExecutor() const override { return AppOutputExecutor::of(outputExecutor_); }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override;

    SuggestionKeystrokeProjectionDisplayReadiness projectedDisplayReadiness(const KeystrokeEvent& event) const override {
        return isNewlineEnter(event) ? SuggestionKeystrokeProjectionDisplayReadiness::suspendUntilLiveProof
                                     : SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent;
    }
    bool projectsEnterAsNewline(const KeystrokeEvent& event) const override { return isNewlineEnter(event); }

private:
    GmailBrowserSurfaceAdapter surfaceAdapter_;
    std::shared_ptr<GmailBrowserOutputExecutor> outputExecutor_;
    WritingContractMaker makeWritingContract_;
};

}  // namespace corvaline
