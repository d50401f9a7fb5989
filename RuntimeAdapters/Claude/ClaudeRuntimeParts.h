#pragma once

// The surface reader and output executor factories of the Claude row, for the Claude desktop app's composer.
// Both work through one ClaudeNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct ClaudeRuntimeParts {
    ClaudeRuntimeParts() = delete;

    static AppSurfaceReader surfaceReader();
    static AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root);
};

}  // namespace corvaline
