#pragma once

// The runtime adapter factories of the ChatGPT rows: the desktop app's (ChatGPTRuntime) and
// the browsers' (ChatGPTBrowserRuntimeAdapter).
// Declared apart from the adapters, so that the app table compiles without the runtime.

#include <memory>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct ChatGPTRuntimeParts {
    ChatGPTRuntimeParts() = delete;

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
    static std::shared_ptr<RuntimeAdapter> browserRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
