#pragma once

// The runtime adapter factory of the rows that run on the generic native runtime
// (NativeAppRuntimeAdapter over the row's part factories, NativeMacRuntimeSupport::assemble). Built once at launch; everything it
// builds lives for the process.
// Declared apart from the adapters, so that the app table compiles without the runtime.

#include <memory>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct NativeMacAppRuntimeParts {
    NativeMacAppRuntimeParts() = delete;

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
