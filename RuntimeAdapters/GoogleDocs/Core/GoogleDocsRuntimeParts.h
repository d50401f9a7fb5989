#pragma once

// The runtime adapter factories of the Google Docs rows, one per browser; each host takes its
// values from the row.
// Declared apart from the adapters, so that the app table compiles without the runtime.

#include <memory>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct GoogleDocsRuntimeParts {
    GoogleDocsRuntimeParts() = delete;

    static std::shared_ptr<RuntimeAdapter> chromeRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
    static std::shared_ptr<RuntimeAdapter> safariRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
