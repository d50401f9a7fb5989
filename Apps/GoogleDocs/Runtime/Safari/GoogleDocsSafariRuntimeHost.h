#pragma once

// Docs in Safari: reads through the Safari facade, pastes accepted text through the clipboard
// and proves every paste afterwards, and projects a plain Enter as a new line. It keeps the
// executor it built weakly, to cancel that executor's pending paste proofs. Main thread only.

#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsFacadeRuntimeHost.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceAdapter.h"

#include <memory>

namespace corvaline {

class GoogleDocsSafariOutputExecutor;

class GoogleDocsSafariRuntimeHost final : public GoogleDocsFacadeRuntimeHost {
public:
    static GoogleDocsRuntimeHostIdentity safariIdentity();

    explicit GoogleDocsSafariRuntimeHost(GoogleDocsSafariSurfaceAdapter surfaceAdapter);

    const GoogleDocsSafariSurfaceAdapter& surfaceAdapter() const { return surfaceAdapter_; }
    std::shared_ptr<GoogleDocsSafariOutputExecutor> outputExecutor() const { return outputExecutor_.lock(); }

    void prepareLiveSurfaceRead(const AXUIElement&) const override {}
    AppOutputExecutor makeOutputExecutor(GoogleDocsRuntimeOutputContext context) override;
    void cancelPendingOutputWork(std::string_view reason) override;
    bool shouldDeferReplacementRender(RuntimeTabCaptureGate&) const override { return false; }

protected:
    const GoogleDocsSurfaceAdapterReads& facade() const override { return surfaceAdapter_; }

private:
    GoogleDocsSafariSurfaceAdapter surfaceAdapter_;
    std::weak_ptr<GoogleDocsSafariOutputExecutor> outputExecutor_;
};

}  // namespace corvaline
