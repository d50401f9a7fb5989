#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopLiveSurfaceHost.h"

#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

OpenAIDesktopLiveSurfaceHost::OpenAIDesktopLiveSurfaceHost(LiveAXHostAccessibilityBridgeActivator bridgeActivator)
    : bridgeActivator_(bridgeActivator) {}

std::optional<AXUIElement> OpenAIDesktopLiveSurfaceHost::root(int32_t processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (processIdentifier < 1) {
        return std::nullopt;
    }
    activeProcessIdentifier_ = processIdentifier;
    auto application = AXUIElement::application(processIdentifier);
    prepareAccessibilityBridgeIfNeeded(application, processIdentifier);
    return application;
}

std::optional<AXUIElement> OpenAIDesktopLiveSurfaceHost::rootForActiveProcess() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!activeProcessIdentifier_ || *activeProcessIdentifier_ < 1) {
        return std::nullopt;
    }
    const auto processIdentifier = *activeProcessIdentifier_;
    auto application = AXUIElement::application(processIdentifier);
    prepareAccessibilityBridgeIfNeeded(application, processIdentifier);
    return application;
}

void OpenAIDesktopLiveSurfaceHost::selectActiveProcess(std::optional<int32_t> processIdentifier) {
    CORVALINE_ASSERT_MAIN_THREAD();
    activeProcessIdentifier_ = processIdentifier;
    if (!processIdentifier) {
        preparedProcessIdentifiers_.clear();
        activationAttempts_.clear();
    }
}

void OpenAIDesktopLiveSurfaceHost::prepareAccessibilityBridgeIfNeeded(const AXUIElement& root,
                                                                      int32_t processIdentifier) {
    if (preparedProcessIdentifiers_.count(processIdentifier) != 0) {
        return;
    }
    ++activationAttempts_[processIdentifier];
    const auto report = bridgeActivator_.activateChromiumAccessibility(root, activationTimeout, false);
    if (report.isEnabled()) {
        preparedProcessIdentifiers_.insert(processIdentifier);
    }
}

}  // namespace corvaline
