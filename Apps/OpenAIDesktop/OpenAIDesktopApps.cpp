#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"

#include "SurfaceAdapters/Browser/BrowserHosts.h"

namespace corvaline {

// Codex's product may refuse a read (Codex/Runtime/CodexRuntimeApp.h).
SupportedApp CodexApp::row() {
    return {.id = "codex-desktop",
            .displayName = "Codex",
            .host = RuntimeHostID::openAIDesktop,
            .hostBundleId = OpenAIDesktopHost::bundleId,
            .hostDisplayName = OpenAIDesktopHost::displayName,
            .runtimeAdapterID = "codex.nativeMac",
            .diagnosticNamespace = "codex",
            .makeApp = &CodexApp::runtimeApp};
}

SupportedApp ChatGPTApp::desktopRow() {
    return {.id = "chatgpt-desktop",
            .displayName = "ChatGPT",
            .host = RuntimeHostID::openAIDesktop,
            .hostBundleId = OpenAIDesktopHost::bundleId,
            .hostDisplayName = OpenAIDesktopHost::displayName,
            .runtimeAdapterID = "chatgpt.unifiedDesktop.nativeMac",
            .diagnosticNamespace = "chatgpt.unifiedDesktop",
            .makeApp = &ChatGPTApp::runtimeApp};
}

SupportedApp ChatGPTApp::chromeRow() {
    return {.id = "chatgpt-chrome",
            .displayName = "ChatGPT in Chrome",
            .host = RuntimeHostID::chrome,
            .hostBundleId = chromeBrowserHost.bundleId,
            .hostDisplayName = chromeBrowserHost.displayName,
            .runtimeAdapterID = "chatgpt.chrome.browser",
            .diagnosticNamespace = "chatgptChrome",
            .makeApp = &ChatGPTApp::browserRuntimeApp};
}

SupportedApp ChatGPTApp::safariRow() {
    return {.id = "chatgpt-safari",
            .displayName = "ChatGPT in Safari",
            .host = RuntimeHostID::safari,
            .hostBundleId = safariBrowserHost.bundleId,
            .hostDisplayName = safariBrowserHost.displayName,
            .runtimeAdapterID = "chatgpt.safari.browser",
            .diagnosticNamespace = "chatgptSafari",
            .makeApp = &ChatGPTApp::browserRuntimeApp};
}

}  // namespace corvaline
