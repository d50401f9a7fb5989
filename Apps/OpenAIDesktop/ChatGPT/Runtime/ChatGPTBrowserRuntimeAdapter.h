#pragma once

// The ChatGPT web app in Chrome or in Safari behind the router, one adapter per browser. It owns
// a key only while the browser's observed page is on a ChatGPT web host; the same browser also
// serves Gmail and Google Docs, and the page decides among them. Built once at launch by
// liveChrome() or liveSafari(); everything it builds lives for the process. Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>

#include "Application/Runtime/Adapters/BrowserPageRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Apps/OpenAIDesktop/ChatGPT/Browser/Output/ChatGPTBrowserOutputExecutor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"

namespace corvaline {

class BrowserHostObservationBinding;
struct BrowserPageReads;

struct ChatGPTBrowserRuntimeRoutePolicy {
    ChatGPTBrowserRuntimeRoutePolicy() = delete;

    // The ChatGPT surface adapter's own page check: whole, lower-cased ChatGPT web hosts only.
    static bool isChatGPTURL(std::string_view url);
};

class ChatGPTBrowserRuntimeAdapter final : public BrowserPageRuntimeAdapter {
public:
    // What the factory builds, before the adapter takes it.
    using Assembly = BrowserPageRuntimeParts<ChatGPTBrowserOutputExecutor>;

    // The browser's row.
    static const SupportedApp& app(ChatGPTBrowserKind browserKind);
    // The browser is the row's host.
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static Assembly assemble(ChatGPTBrowserKind browserKind, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<ChatGPTBrowserRuntimeAdapter> liveChrome(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<ChatGPTBrowserRuntimeAdapter> liveSafari(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit ChatGPTBrowserRuntimeAdapter(Assembly assembly);

    // 80 ms for a pre-typing acquisition after an app switch, as in the desktop app; else none.
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override;
    uint64_t pretypingRouteAcquisitionRetryDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const override;

private:
    // The page's two reads, boxed for the runtime (ChatGPTRuntimeReads.cpp).
    static BrowserPageReads pageReads(const ChatGPTBrowserSurfaceAdapter& surfaceAdapter,
                                      const std::shared_ptr<BrowserHostObservationBinding>& binding);
};

}  // namespace corvaline
