#include "Apps/Gmail/GmailApp.h"

#include "SurfaceAdapters/Browser/BrowserHosts.h"

namespace corvaline {

SupportedApp GmailApp::chromeRow() {
    return {.id = "gmail-chrome",
            .displayName = "Gmail in Chrome",
            .host = RuntimeHostID::chrome,
            .hostBundleId = chromeBrowserHost.bundleId,
            .hostDisplayName = chromeBrowserHost.displayName,
            .runtimeAdapterID = "gmail.chrome.browser",
            .diagnosticNamespace = "gmailChrome",
            .makeApp = &GmailApp::runtimeApp};
}

SupportedApp GmailApp::safariRow() {
    return {.id = "gmail-safari",
            .displayName = "Gmail in Safari",
            .host = RuntimeHostID::safari,
            .hostBundleId = safariBrowserHost.bundleId,
            .hostDisplayName = safariBrowserHost.displayName,
            .runtimeAdapterID = "gmail.safari.browser",
            .diagnosticNamespace = "gmailSafari",
            .makeApp = &GmailApp::runtimeApp};
}

}  // namespace corvaline
