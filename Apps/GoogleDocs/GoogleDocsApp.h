#pragma once

// Google Docs' rows of the app table, one per browser, and the parts they
// name:
// The runtime adapter factories of the Google Docs rows, one per browser; each host takes its
// values from the row.
// The product adapter factory of the Google Docs rows: Google Docs' product context adapter over
// the plain-text writing adapter, for both browsers; the writing-ready event carries the adapter's
// context diagnostics.

#include <memory>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct GoogleDocsApp {
    GoogleDocsApp() = delete;

    // The rows of the app table.
    static SupportedApp chromeRow();
    static SupportedApp safariRow();

    static std::shared_ptr<RuntimeAdapter> chromeRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
    static std::shared_ptr<RuntimeAdapter> safariRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
