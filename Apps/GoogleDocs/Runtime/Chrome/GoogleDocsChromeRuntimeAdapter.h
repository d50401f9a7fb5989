#pragma once

// Google Docs in Chrome behind the router: live() builds the Docs runtime over the Chrome host, once
// at launch; it lives for the process. Main thread only.

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

namespace corvaline {

struct GoogleDocsChromeRuntimeAdapter {
    GoogleDocsChromeRuntimeAdapter() = delete;

    // The Docs runtime over the Chrome host; the router asks it directly.
    static std::shared_ptr<GoogleDocsRuntimeCoordinator> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                              const RuntimeTelemetry& telemetry = {});
};

}  // namespace corvaline
