#pragma once

// The product adapter factory of the Messages row: Messages' product context adapter over the chat
// writing adapter.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct MessagesPipelineParts {
    MessagesPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
