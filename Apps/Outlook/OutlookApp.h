#pragma once

// Outlook's row of the app table, and its host's bundle identifier; the
// row's app is its source's (the generic native app over its types), for Outlook's desktop app.
// Reads and output work through one OutlookNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// Its product: Outlook's product context adapter, measuring with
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
