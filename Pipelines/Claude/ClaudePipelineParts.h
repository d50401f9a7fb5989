#pragma once

// The product adapter factory of the Claude row: Claude's product context adapter, measuring with
// the chat writing adapter that serializes its contracts.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct ClaudePipelineParts {
    ClaudePipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
