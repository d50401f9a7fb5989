#pragma once

// Gmail's rows of the app table, one per browser; the rows' app is Runtime/GmailBrowserRuntimeApp.h,
// one per browser.

#include <memory>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct GmailApp {
    GmailApp() = delete;

    // The rows of the app table.
    static SupportedApp chromeRow();
    static SupportedApp safariRow();

    static std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
