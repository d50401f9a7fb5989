#pragma once

// The runtime adapter factory of the Codex row (CodexRuntime).
// Declared apart from the adapters, so that the app table compiles without the runtime.

#include <memory>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct CodexRuntimeParts {
    CodexRuntimeParts() = delete;

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
