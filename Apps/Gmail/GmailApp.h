#pragma once

// Gmail's rows of the app table, one per browser, and the parts they
// name:
// The runtime adapter factory of the Gmail rows (GmailBrowserRuntimeAdapter, one per browser).
// The product adapter factory of the Gmail rows: Gmail's product context adapter, for both
// browsers, measuring with the same e-mail writing adapter that serializes its contracts.

#include <memory>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct GmailApp {
    GmailApp() = delete;

    // The rows of the app table.
    static SupportedApp chromeRow();
    static SupportedApp safariRow();

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
