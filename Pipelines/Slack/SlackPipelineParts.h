#pragma once

// The product adapter factory of the Slack row: Slack's product context adapter over the chat
// writing adapter; the product-writing handoff carries Slack's own fields.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct SlackPipelineParts {
    SlackPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
