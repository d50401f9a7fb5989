#pragma once

// Slack's row of the app table, and its host's bundle identifier; the
// parts the row names are its source's:
// The surface reader and output executor factories of the Slack row, for Slack's desktop app: its composer read with the conversation, and Slack's own overlay.
// Both work through one SlackNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// The product adapter factory of the Slack row: Slack's product context adapter over the chat
// writing adapter; the product-writing handoff carries Slack's own fields.

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct SlackApp {
    SlackApp() = delete;

    static constexpr std::string_view bundleId = "com.tinyspeck.slackmacgap";

    // The row of the app table.
    static SupportedApp row();
};

}  // namespace corvaline
