#pragma once

// The OpenAI desktop app's rows of the app table (Codex and ChatGPT in the one host), the
// ChatGPT rows of the browsers, and the parts they name:
// The runtime adapter factories of the ChatGPT rows: the desktop app's (ChatGPTRuntime) and
// the browsers' (ChatGPTBrowserRuntimeAdapter).
// The runtime adapter factory of the Codex row (CodexRuntime).
// The product adapter factory of the ChatGPT rows: the ChatGPT composer's product context adapter,
// in the desktop app and in both browsers, measuring with the chat writing adapter that serializes
// its contracts.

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

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
    static std::shared_ptr<RuntimeAdapter> browserRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

struct CodexApp {
    CodexApp() = delete;

    // The row of the app table.
    static SupportedApp row();

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
