#pragma once

#include "Accessibility/AccessibilityTrustRequesting.h"

namespace corvaline {

// Asks the platform without ever showing its permission prompt: leading the user
// to the setting is the application's own job. Cheap enough to poll.
class LiveAccessibilityTrustRequester final : public AccessibilityTrustRequesting {
public:
    bool isTrusted() const override;
};

}  // namespace corvaline
