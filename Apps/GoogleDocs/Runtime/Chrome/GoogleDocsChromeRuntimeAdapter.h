#pragma once

// Google Docs in Chrome behind the router. Built once at launch by live(); it lives for the
// process. Main thread only.

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsBrowserRuntimeAdapter.h"

namespace corvaline {

class GoogleDocsChromeRuntimeAdapter final : public GoogleDocsBrowserRuntimeAdapter {
public:
    static std::shared_ptr<GoogleDocsChromeRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                                const RuntimeTelemetry& telemetry = {});

    explicit GoogleDocsChromeRuntimeAdapter(std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator)
        : GoogleDocsBrowserRuntimeAdapter(std::move(coordinator)) {}
};

}  // namespace corvaline
