#pragma once

// WhatsApp's row of the app table, and its host's bundle identifier; the
// row's app is its source's (the generic native app over its types), for the WhatsApp desktop app.
// Reads and output work through one WhatsAppNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// Its product: WhatsApp's product context adapter over the chat
// writing adapter.

#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct WhatsAppApp {
    WhatsAppApp() = delete;

    static constexpr std::string_view bundleId = "net.whatsapp.WhatsApp";

    // The row of the app table.
    static SupportedApp row();
};

}  // namespace corvaline
