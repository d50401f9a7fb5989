#pragma once

// Teams's row of the app table, and its host's bundle identifier; the
// row's app is its source's (the generic native app over its types), for the Teams desktop app.
// Reads and output work through one TeamsNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// Its product: Teams' product context adapter over the chat
// writing adapter.

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct TeamsApp {
    TeamsApp() = delete;

    static constexpr std::string_view bundleId = "com.microsoft.teams2";

    // The row of the app table.
    static SupportedApp row();
};

}  // namespace corvaline
