#pragma once

// Outlook's row of the app table, and its host's bundle identifier; the
// parts the row names are its source's:
// The surface reader and output executor factories of the Outlook row, for Outlook's desktop app.
// Both work through one OutlookNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// The product adapter factory of the Outlook row: Outlook's product context adapter, measuring with
// the same e-mail writing adapter that serializes its contracts.

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct OutlookApp {
    OutlookApp() = delete;

    static constexpr std::string_view bundleId = "com.microsoft.Outlook";

    // The row of the app table.
    static SupportedApp row();
};

}  // namespace corvaline
