#pragma once

// Messages's row of the app table, and its host's bundle identifier; the
// parts the row names are its source's:
// The surface reader and output executor factories of the Messages row, for Messages.
// Both work through one MessagesNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// The product adapter factory of the Messages row: Messages' product context adapter over the chat
// writing adapter.

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct MessagesApp {
    MessagesApp() = delete;

    static constexpr std::string_view bundleId = "com.apple.MobileSMS";

    // The row of the app table.
    static SupportedApp row();
};

}  // namespace corvaline
