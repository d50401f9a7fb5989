#pragma once

// The product adapter factory of the Outlook row: Outlook's product context adapter, measuring with
// the same e-mail writing adapter that serializes its contracts.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct OutlookPipelineParts {
    OutlookPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
