#pragma once

// Slack's row of the app table, and its host's bundle identifier; the
// row's app is its source's (the generic native app over its types), for Slack's desktop app: its composer read with the conversation, and Slack's own overlay.
// Reads and output work through one SlackNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// Its product: Slack's product context adapter over the chat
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
