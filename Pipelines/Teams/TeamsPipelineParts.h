#pragma once

// The product adapter factory of the Teams row: Teams' product context adapter over the chat
// writing adapter.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct TeamsPipelineParts {
    TeamsPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
