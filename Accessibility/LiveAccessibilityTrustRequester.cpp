#include "Accessibility/LiveAccessibilityTrustRequester.h"

#include "Platform/Accessibility/AXRequests.h"

namespace corvaline {

bool LiveAccessibilityTrustRequester::isTrusted() const {
    return ax::isProcessTrusted(ax::Dictionary{{"AXTrustedCheckOptionPrompt", ax::Value::boolean(false)}});
}

}  // namespace corvaline
