#pragma once

// The product adapter factory of the ChatGPT rows: the ChatGPT composer's product context adapter,
// in the desktop app and in both browsers, measuring with the chat writing adapter that serializes
// its contracts.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct ChatGPTPipelineParts {
    ChatGPTPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
