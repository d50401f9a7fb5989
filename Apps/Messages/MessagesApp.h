#pragma once

// Messages's row of the app table, and its host's bundle identifier; the
// row's app is its source's (the generic native app over its types), for Messages.
// Reads and output work through one MessagesNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// Its product: Messages' product context adapter over the chat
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
