#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"

#include <memory>
#include <string>

#include "Application/Runtime/ProductPipelines/AgentChatPipelineSupport.h"
#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/ChatGPT/Product/ChatGPTChatProductAdapter.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"

namespace corvaline {

namespace {

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const ChatWritingAdapter>& writingAdapter = writing.as<ChatWritingAdapter>();
    auto productAdapter = std::make_shared<const ChatGPTChatProductAdapter>(writingAdapter);
    return AppProductAdapter{AgentChatPipelineSupport::makeWritingContract<ChatGPTSurfaceProductContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const ChatGPTSurfaceProductContract& contract) { return productAdapter->chatContract(contract); }, writingAdapter)};
}

}  // namespace

// Codex has a pipeline of its own, which may refuse a read.
SupportedApp CodexApp::row() {
    return {.id = "codex-desktop",
            .displayName = "Codex",
            .host = RuntimeHostID::openAIDesktop,
            .hostBundleId = OpenAIDesktopHost::bundleId,
            .hostDisplayName = OpenAIDesktopHost::displayName,
            .runtimeAdapterID = "codex.nativeMac",
            .diagnosticNamespace = "codex",
            .writingKind = AppWritingKind::chat,
            .makeRuntimeAdapter = &CodexApp::runtimeAdapter};
}

SupportedApp ChatGPTApp::desktopRow() {
    return {.id = "chatgpt-desktop",
            .displayName = "ChatGPT",
            .host = RuntimeHostID::openAIDesktop,
            .hostBundleId = OpenAIDesktopHost::bundleId,
            .hostDisplayName = OpenAIDesktopHost::displayName,
            .runtimeAdapterID = "chatgpt.unifiedDesktop.nativeMac",
            .diagnosticNamespace = "chatgpt.unifiedDesktop",
            .writingKind = AppWritingKind::chat,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &ChatGPTApp::runtimeAdapter};
}

SupportedApp ChatGPTApp::chromeRow() {
    return {.id = "chatgpt-chrome",
            .displayName = "ChatGPT in Chrome",
            .host = RuntimeHostID::chrome,
            .hostBundleId = chromeBrowserHost.bundleId,
            .hostDisplayName = chromeBrowserHost.displayName,
            .runtimeAdapterID = "chatgpt.chrome.browser",
            .diagnosticNamespace = "chatgptChrome",
            .writingKind = AppWritingKind::chat,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &ChatGPTApp::browserRuntimeAdapter};
}

SupportedApp ChatGPTApp::safariRow() {
    return {.id = "chatgpt-safari",
            .displayName = "ChatGPT in Safari",
            .host = RuntimeHostID::safari,
            .hostBundleId = safariBrowserHost.bundleId,
            .hostDisplayName = safariBrowserHost.displayName,
            .runtimeAdapterID = "chatgpt.safari.browser",
            .diagnosticNamespace = "chatgptSafari",
            .writingKind = AppWritingKind::chat,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &ChatGPTApp::browserRuntimeAdapter};
}

}  // namespace corvaline
