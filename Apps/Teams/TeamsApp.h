#pragma once

// Teams's row of the app table, and its host's bundle identifier; the
// parts the row names are its source's:
// The surface reader and output executor factories of the Teams row, for the Teams desktop app.
// Both work through one TeamsNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// The product adapter factory of the Teams row: Teams' product context adapter over the chat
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
