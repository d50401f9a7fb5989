#pragma once

// The product adapter factory of the WhatsApp row: WhatsApp's product context adapter over the chat
// writing adapter.

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct WhatsAppPipelineParts {
    WhatsAppPipelineParts() = delete;

    static AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing);
};

}  // namespace corvaline
