#include "Platform/Desktop/Workspace.h"

#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedEventHost.h"

namespace corvaline::desktop {

namespace {

// An absolute URL: a scheme, a colon and something after it.
bool isAbsoluteURL(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size()) return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(url[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20) return false;
    }
    return true;
}

}  // namespace

std::optional<RunningApplication> Workspace::runningApplication(int32_t processIdentifier) {
    return SimulatedDesktop::shared().application(processIdentifier);
}

std::optional<RunningApplication> Workspace::frontmostApplication() {
    auto& desktop = SimulatedDesktop::shared();
    const auto front = desktop.frontProcess();
    return front ? desktop.application(*front) : std::nullopt;
}

std::vector<RunningApplication> Workspace::runningApplications() { return SimulatedDesktop::shared().applications(); }

bool Workspace::openURL(std::string_view url) {
    if (!isAbsoluteURL(url)) return false;
    SimulatedDesktop::shared().recordRequest(SystemRequest{.kind = SystemRequest::Kind::openURL, .url = std::string(url)});
    return true;
}

Observation Workspace::observeActivations(std::function<void(const RunningApplication&)> observer) {
    return SimulatedDesktop::shared().addActivationObserver(std::move(observer));
}

Observation Workspace::observeScreenParameters(std::function<void()> observer) {
    return SimulatedDesktop::shared().addScreenObserver(std::move(observer));
}

std::optional<std::string> CurrentApplication::bundleIdentifier() {
    return SimulatedDesktop::shared().ownBundleIdentifier();
}

int32_t CurrentApplication::processIdentifier() { return eventservices::currentProcessIdentifier(); }

void CurrentApplication::terminate() { SimulatedDesktop::shared().requestTermination(); }

Observation CurrentApplication::observeWillTerminate(std::function<void()> observer) {
    return SimulatedDesktop::shared().addTerminationObserver(std::move(observer));
}

}  // namespace corvaline::desktop
