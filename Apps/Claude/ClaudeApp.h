#pragma once

// Claude's row of the app table, and its host's bundle identifier; the
// row's app is its source's (the generic native app over its types), for the Claude desktop app's composer.
// Reads and output work through one ClaudeNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// Its product: Claude's product context adapter, measuring with
// the chat writing adapter that serializes its contracts.

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct ClaudeApp {
    ClaudeApp() = delete;

    static constexpr std::string_view bundleId = "com.anthropic.claudefordesktop";

    // The row of the app table.
    static SupportedApp row();
};

}  // namespace corvaline
