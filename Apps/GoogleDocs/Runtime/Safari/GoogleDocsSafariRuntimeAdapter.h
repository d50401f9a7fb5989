#pragma once

// Google Docs in Safari behind the router: live() builds the Docs runtime over the Safari host, once
// at launch; it lives for the process. Main thread only.

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"

namespace corvaline {

struct GoogleDocsSafariRuntimeAdapter {
    GoogleDocsSafariRuntimeAdapter() = delete;

    // The Docs runtime over the Safari host; the router asks it directly.
    static std::shared_ptr<GoogleDocsRuntimeCoordinator> live(const std::shared_ptr<RuntimeTabCaptureGate>& tabCaptureGate,
                                                              const RuntimeTelemetry& telemetry = {});
};

}  // namespace corvaline
