#pragma once

#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopLiveSurfaceHost.h"

namespace corvaline {

// The ChatGPT runtime's live surface host of the OpenAI desktop app.
class ChatGPTNativeMacLiveSurfaceHost final : public OpenAIDesktopLiveSurfaceHost {
public:
    explicit ChatGPTNativeMacLiveSurfaceHost(LiveAXHostAccessibilityBridgeActivator bridgeActivator = {})
        : OpenAIDesktopLiveSurfaceHost(bridgeActivator) {}
};

}  // namespace corvaline
