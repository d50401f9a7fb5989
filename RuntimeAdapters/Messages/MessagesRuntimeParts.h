#pragma once

// The surface reader and output executor factories of the Messages row, for Messages.
// Both work through one MessagesNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct MessagesRuntimeParts {
    MessagesRuntimeParts() = delete;

    static AppSurfaceReader surfaceReader();
    static AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root);
};

}  // namespace corvaline
