#pragma once

// Docs in Chrome: reads through the Chrome facade, switches on Chromium's accessibility tree
// before every live read, types accepted text as keystrokes, treats a plain Enter as the end of
// the Docs focus scope, and holds back a replacement render while ordered text mutations are
// still on their way to the browser. Main thread only.

#include "Accessibility/LiveAXHostAccessibilityBridgeActivator.h"
#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsFacadeRuntimeHost.h"

namespace corvaline {

class GoogleDocsChromeRuntimeHost final : public GoogleDocsFacadeRuntimeHost {
public:
    static GoogleDocsRuntimeHostIdentity chromeIdentity();

    GoogleDocsChromeRuntimeHost(GoogleDocsChromeSurfaceAdapter surfaceAdapter, LiveAXHostAccessibilityBridgeActivator bridgeActivator);

    const GoogleDocsChromeSurfaceAdapter& surfaceAdapter() const { return surfaceAdapter_; }

    // Chromium accessibility on the root, 50 ms, not forced; the report is not used.
    void prepareLiveSurfaceRead(const AXUIElement& root) const override;
    AppOutputExecutor makeOutputExecutor(GoogleDocsRuntimeOutputContext context) override;
    void cancelPendingOutputWork(std::string_view) override {}
    bool shouldDeferReplacementRender(RuntimeTabCaptureGate& tabCaptureGate) const override;

protected:
    const GoogleDocsSurfaceAdapterReads& facade() const override { return surfaceAdapter_; }

private:
    GoogleDocsChromeSurfaceAdapter surfaceAdapter_;
    LiveAXHostAccessibilityBridgeActivator bridgeActivator_;
};

}  // namespace corvaline
