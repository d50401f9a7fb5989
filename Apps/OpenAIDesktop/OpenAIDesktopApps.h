#pragma once

// The OpenAI desktop app's rows of the app table (Codex and ChatGPT in the one host) and the
// ChatGPT rows of the browsers. The rows' apps are the desktop composers' (ChatGPTRuntimeApp,
// CodexRuntimeApp) and the browsers' (ChatGPTBrowserRuntimeApp).

#include <memory>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

// The host of the ChatGPT and Codex desktop rows, shown as ChatGPT.
struct OpenAIDesktopHost {
    OpenAIDesktopHost() = delete;

    static constexpr std::string_view bundleId = "com.openai.codex";
    static constexpr std::string_view displayName = "ChatGPT";
};

struct ChatGPTApp {
    ChatGPTApp() = delete;

    // The rows of the app table: the desktop app's and the browsers'.
    static SupportedApp desktopRow();
    static SupportedApp chromeRow();
    static SupportedApp safariRow();

    static std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs);
    static std::shared_ptr<RuntimeApp> browserRuntimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

struct CodexApp {
    CodexApp() = delete;

    // The row of the app table.
    static SupportedApp row();

    static std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
