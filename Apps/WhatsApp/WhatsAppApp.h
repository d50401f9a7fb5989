#pragma once

// WhatsApp's row of the app table, and its host's bundle identifier; the
// parts the row names are its source's:
// The surface reader and output executor factories of the WhatsApp row, for the WhatsApp desktop app.
// Both work through one WhatsAppNativeMacSurfaceAdapter; the executor types through the native
// keyboard injector.
// The product adapter factory of the WhatsApp row: WhatsApp's product context adapter over the chat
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
