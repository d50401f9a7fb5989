#pragma once

// The product adapter factory of the Gmail rows: Gmail's product context adapter, for both
// browsers, measuring with the same e-mail writing adapter that serializes its contracts.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct GmailPipelineParts {
    GmailPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
