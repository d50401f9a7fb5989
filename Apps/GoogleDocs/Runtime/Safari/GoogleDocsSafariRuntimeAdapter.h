#pragma once

// Google Docs in Safari behind the router. Built once at launch by live(); it lives for the
// process. Main thread only.

#include "Application/Runtime/Adapters/AppRuntimeParts.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsBrowserRuntimeAdapter.h"

namespace corvaline {

class GoogleDocsSafariRuntimeAdapter final : public GoogleDocsBrowserRuntimeAdapter {
public:
    static std::shared_ptr<GoogleDocsSafariRuntimeAdapter> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                                const RuntimeTelemetry& telemetry = {});

    explicit GoogleDocsSafariRuntimeAdapter(std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator)
        : GoogleDocsBrowserRuntimeAdapter(std::move(coordinator)) {}
};

}  // namespace corvaline
