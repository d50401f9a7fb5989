#include "Tests/CorvalineApp/CorvalineAppTestSupport.h"

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Apps/Gmail/Runtime/GmailBrowserRuntimeApp.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "Apps/Notes/Runtime/NotesRuntimeApp.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeApp.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntimeApp.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntimeApp.h"

#include <gmock/gmock.h>

#include <typeinfo>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The adapter's type and identifier, as "Type id". The apps that differ only in their rows' values
// are the native runtime over the generic native app.
std::string describe(const std::shared_ptr<RuntimeAdapter>& adapter) {
    const RuntimeAdapter& value = *adapter;
    // A native runtime is told by its app.
    const auto* native = dynamic_cast<const NativeAppRuntimeAdapter*>(&value);
    const RuntimeApp* app = native ? native->app().get() : nullptr;
    // A Docs runtime is told by its browser.
    const auto* docs = dynamic_cast<const GoogleDocsRuntimeCoordinator*>(app);
    const bool docsInChrome = docs && docs->host()->identity().browserKind == GoogleDocsBrowserKind::chrome;
    const auto is = [app](auto* type) { return app && dynamic_cast<decltype(type)>(app); };
    std::string kind = is(static_cast<const NotesRuntimeApp*>(nullptr))            ? "Notes"
                       : is(static_cast<const NativeMacAppBase*>(nullptr))         ? "NativeMacApp"
                       : is(static_cast<const CodexRuntimeApp*>(nullptr))          ? "Codex"
                       : is(static_cast<const ChatGPTRuntimeApp*>(nullptr))        ? "ChatGPT"
                       : is(static_cast<const ChatGPTBrowserRuntimeApp*>(nullptr)) ? "ChatGPTBrowser"
                       : docs && docsInChrome                                      ? "GoogleDocsChrome"
                       : docs                                                      ? "GoogleDocsSafari"
                       : is(static_cast<const GmailBrowserRuntimeApp*>(nullptr))   ? "GmailBrowser"
                                                                                   : "unknown";
    return kind + " " + adapter->runtimeAdapterID();
}

TEST_F(CorvalineAppTest, TheRouterHasTheProductsInTheirOrderAndTheSettingsAreFirstAskedForByTheOrchestrator) {
    std::vector<std::string> products;
    for (const SupportedApp& row : supportedApps()) products.emplace_back(row.routerLabel());
    EXPECT_THAT(products, ElementsAre("Slack", "Microsoft Teams", "Messages", "Notes", "Codex", "ChatGPT", "Claude",
                                      "ChatGPT in Chrome", "ChatGPT in Safari", "WhatsApp", "Outlook",
                                      "Google Docs in Chrome", "Google Docs in Safari", "Gmail in Chrome",
                                      "Gmail in Safari"));

    launch(underTestRunner());

    const std::vector<std::string> adapters{
        "NativeMacApp slack.nativeMac",
        "NativeMacApp teams.nativeMac",
        "NativeMacApp messages.nativeMac",
        "Notes notes.nativeMac",
        "Codex codex.nativeMac",
        "ChatGPT chatgpt.unifiedDesktop.nativeMac",
        "NativeMacApp claude.nativeMac",
        "ChatGPTBrowser chatgpt.chrome.browser",
        "ChatGPTBrowser chatgpt.safari.browser",
        "NativeMacApp whatsapp.nativeMac",
        "NativeMacApp outlook.nativeMac",
        "GoogleDocsChrome googleDocs.chrome",
        "GoogleDocsSafari googleDocs.safari",
        "GmailBrowser gmail.chrome.browser",
        "GmailBrowser gmail.safari.browser",
    };
    std::vector<std::string> built;
    for (const auto& adapter : app->parts().runtimeAdapters) built.push_back(describe(adapter));
    EXPECT_THAT(built, ElementsAreArray(adapters));

    std::vector<std::string> order{"AppState", "AcceptedSuggestionUsageRecorder.attach", "RuntimeTabCaptureGate",
                                   "OpenAIDesktopRuntimeRouteResolver"};
    for (const auto& adapter : app->parts().runtimeAdapters) order.push_back(adapter->runtimeAdapterID());
    order.insert(order.end(), {"RuntimePipelineRouter", "InputMonitor", "InputController",
                               "AccessibilityPermissionAlertPresenter", "UpdateReminderAlertPresenter", "settings asked",
                               "CorvalineOrchestrator", "ApplicationWindowPresenter", "MenuBarStatusItemController"});
    EXPECT_THAT(log, ElementsAreArray(order));
    EXPECT_EQ(app->parts().settings, settings);
    EXPECT_NE(app->parts().orchestrator.lock(), nullptr) << "the closures keep the orchestrator";
}

}  // namespace
}  // namespace corvaline::testing
