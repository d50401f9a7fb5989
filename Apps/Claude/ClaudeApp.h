#pragma once

// Claude's row of the app table, and its host's bundle identifier; the
// parts the row names are its source's:
// The surface reader and output executor factories of the Claude row, for the Claude desktop app's composer.
// Both work through one ClaudeNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// The product adapter factory of the Claude row: Claude's product context adapter, measuring with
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
