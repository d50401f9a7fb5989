#pragma once

// Gmail's compose window in Chrome or in Safari behind the router, one adapter per browser. It
// owns a key only while the browser's observed page is on Gmail's web host. Unlike ChatGPT, an
// Enter in the compose body is projected onto the suggestion as a new line at once, and the
// display waits for a live read before it is trusted again. Built once at launch by liveChrome()
// or liveSafari(); everything it builds lives for the process. Main thread only.

#include <memory>

#include "RuntimeAdapters/Common/BrowserPageRuntimeAdapter.h"
#include "RuntimeAdapters/Common/NativeMacRuntimeSupport.h"
#include "SurfaceAdapters/Gmail/Browser/Output/GmailBrowserOutputExecutor.h"
#include "SurfaceProductContracts/Gmail/GmailSurfaceProductContract.h"

namespace corvaline {

class GmailBrowserRuntimeAdapter final : public BrowserPageRuntimeAdapter {
public:
    // What the factory builds, before the adapter takes it.
    using Assembly = BrowserPageRuntimeParts<GmailBrowserOutputExecutor>;

    // The browser's row.
    static const SupportedApp& app(GmailBrowserKind browserKind);
    // The browser is the row's host.
    static Assembly assemble(const SupportedApp& app, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static Assembly assemble(GmailBrowserKind browserKind, const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                             const RuntimeTelemetry& telemetry = {});
    static std::shared_ptr<GmailBrowserRuntimeAdapter> liveChrome(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);
    static std::shared_ptr<GmailBrowserRuntimeAdapter> liveSafari(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate);

    explicit GmailBrowserRuntimeAdapter(Assembly assembly);

    // An Enter with no modifier besides Caps Lock, Shift and the numeric pad: a new line in the body.
    static bool isNewlineEnter(const KeystrokeEvent& event);
};

}  // namespace corvaline
