#pragma once

// The surface reader and output executor factories of the Slack row, for Slack's desktop app: its composer read with the conversation, and Slack's own overlay.
// Both work through one SlackNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct SlackRuntimeParts {
    SlackRuntimeParts() = delete;

    static AppSurfaceReader surfaceReader();
    static AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root);
};

}  // namespace corvaline
