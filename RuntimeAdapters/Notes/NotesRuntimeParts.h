#pragma once

// The runtime adapter factory of the Notes row (NotesRuntime).
// Declared apart from the adapters, so that the app table compiles without the runtime.

#include <memory>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct NotesRuntimeParts {
    NotesRuntimeParts() = delete;

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
