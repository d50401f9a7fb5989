#pragma once

// The product adapter factory of the Google Docs rows: Google Docs' product context adapter over
// the plain-text writing adapter, for both browsers; the writing-ready event carries the adapter's
// context diagnostics.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct GoogleDocsPipelineParts {
    GoogleDocsPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
