#pragma once

// The surface reader and output executor factories of the WhatsApp row, for the WhatsApp desktop app.
// Both work through one WhatsAppNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct WhatsAppRuntimeParts {
    WhatsAppRuntimeParts() = delete;

    static AppSurfaceReader surfaceReader();
    static AppOutputExecutor outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root);
};

}  // namespace corvaline
