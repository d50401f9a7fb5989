#pragma once

#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopLiveSurfaceHost.h"

namespace corvaline {

// The Codex runtime's live surface host of the OpenAI desktop app; its interaction
// session is given the same roots.
class CodexNativeMacLiveSurfaceHost final : public OpenAIDesktopLiveSurfaceHost {
public:
    explicit CodexNativeMacLiveSurfaceHost(LiveAXHostAccessibilityBridgeActivator bridgeActivator = {})
        : OpenAIDesktopLiveSurfaceHost(bridgeActivator) {}
};

}  // namespace corvaline
