#pragma once

// The surface reader and output executor factories of the Teams row, for the Teams desktop app.
// Both work through one TeamsNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct TeamsRuntimeParts {
    TeamsRuntimeParts() = delete;

    static AppSurfaceReader surfaceReader();
    static AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root);
};

}  // namespace corvaline
